// Drafts on disk: a round trip of every setting and of the file name's
// bytes, the owner's lock, and hostile folders that must neither crash nor
// hang the listing or the reading.
#include "entries.h"
#include "files/draftstore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Covers the awkward cases for a stored playlist: a line break inside a text, bytes above 0x7f, a
// leading NUL, an empty text, and differing settings. Other tests depend on these values: the
// header has to count 3 entries, and fingerprint_tells_every_setting changes the second one.
Playlist sample()
{
    Playlist p;
    // The d is written as \x64 because a plain d after \xe1 would be read as another hex digit of
    // that escape. The bytes 9e, e1 and fd are ž, á and ý in Windows-1250, which is how the
    // listing has to show them.
    p.append(make_entry(3, "Dnes \x9e\xe1\x64n\xfd vlak\r\nkonec", 2, 1, true, true));
    // The explicit length 3 is needed: built from the bare literal, the string would end at the
    // leading NUL and be empty.
    p.append(make_entry(0, std::string("\0\x81\xff", 3), 0, 2, false, false));
    p.append(make_entry(6, "", 1, 0, true, false));
    return p;
}

// Compares setting by setting. The counts are compared first, so the loop never asks b for an item
// beyond its end.
bool same(const Playlist& a, const Playlist& b)
{
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i) {
        const TTextItem &x = a.item_at(i), &y = b.item_at(i);
        if (x.text != y.text || x.mode != y.mode || x.inverse != y.inverse || x.speed != y.speed
            || x.duration != y.duration || x.blink != y.blink)
            return false;
    }
    return true;
}

// A failed QVERIFY here returns from put only; the calling test is marked failed but runs on. The
// file is flushed and closed when f goes out of scope.
void put(const QByteArray& path, const QByteArray& bytes)
{
    QFile f(QFile::decodeName(path));
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestDraftStore : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QByteArray folder;

private slots:
    // Runs before each test function and each data row. Removing the tree takes the temporary
    // directory itself along, so it is made again. The drafts folder is deliberately not made: the
    // first write has to create it.
    void init()
    {
        folder = QFile::encodeName(tmp.path()) + "/state/zelta-control/drafts";
        QDir(tmp.path()).removeRecursively();
        QDir().mkpath(tmp.path());
    }

    void folder_follows_xdg_state_home()
    {
        // The environment belongs to the whole process, so the variable is unset at the end, which
        // also tests the unset case. The other tests pass their folder explicitly and don't depend
        // on it.
        qputenv("XDG_STATE_HOME", "/somewhere/state");
        QCOMPARE(zelta::drafts_folder(), QByteArray("/somewhere/state/zelta-control/drafts"));
        // A relative value is no base directory.
        qputenv("XDG_STATE_HOME", "relative");
        QCOMPARE(zelta::drafts_folder(), QFile::encodeName(QDir::homePath()) + "/.local/state/zelta-control/drafts");
        qunsetenv("XDG_STATE_HOME");
        QCOMPARE(zelta::drafts_folder(), QFile::encodeName(QDir::homePath()) + "/.local/state/zelta-control/drafts");
    }

    void round_trip_while_locked_then_free()
    {
        // Not valid UTF-8, and with a line break in it. The header ends at its first line break,
        // so the name must be stored in an encoded form to come back byte for byte. No such file
        // is created; the name is only recorded.
        const QByteArray file = "/tmp/\xff\xfe odd\nname.zvl";
        const QDateTime when = QDateTime::fromString("2026-12-14T10:20:30.456Z", Qt::ISODateWithMs);
        QByteArray id;
        {
            // The writer holds the draft's lock as long as it lives. The end of this block
            // releases the lock but leaves the draft, as the listing below expects.
            zelta::DraftWriter writer(folder);
            QCOMPARE(writer.write(sample(), file, "fingerprint", when), QString());
            id = writer.id();
            QVERIFY(QFile::exists(QFile::decodeName(writer.path())));
            QCOMPARE(QFileInfo(QFile::decodeName(folder)).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                     QFile::Permissions());
            // Its window runs: not offered, not to be taken, even in-process.
            QVERIFY(zelta::list_drafts(folder).drafts.empty());
            QString error;
            // Plain fcntl record locks alone would not pass this, since they never conflict within
            // one process.
            QVERIFY(!zelta::DraftLock::take(folder, id, error));
            QCOMPARE(error, QStringLiteral("The draft is in use by another window."));
        }
        const zelta::DraftListing listing = zelta::list_drafts(folder);
        QCOMPARE(listing.skipped, QStringList());
        QCOMPARE(listing.drafts.size(), std::size_t(1));
        const zelta::DraftInfo& info = listing.drafts.front();
        QCOMPARE(info.id, id);
        QCOMPARE(info.time, when);
        QCOMPARE(info.file_name, file);
        QCOMPARE(info.entries, qint64(3));
        QVERIFY(info.first_text.startsWith(QStringLiteral("Dnes žádný vlak")));

        QString error;
        auto lock = zelta::DraftLock::take(folder, id, error);
        QVERIFY2(lock, qPrintable(error));
        const auto draft = zelta::read_draft(folder, id, error);
        QVERIFY2(draft, qPrintable(error));
        QVERIFY(same(draft->playlist, sample()));
        QCOMPARE(draft->file_hash, QByteArray("fingerprint"));
        // Discarding has to take away the draft and its lock file alike. The check after it
        // includes hidden entries, so a leftover temporary file would show too.
        lock->discard();
        QCOMPARE(QDir(QFile::decodeName(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    void window_without_draft_leaves_nothing()
    {
        {
            zelta::DraftWriter writer(folder);
            QCOMPARE(writer.write(sample(), {}, {}, QDateTime::currentDateTimeUtc()), QString());
            // Unlike in the round trip, the draft is removed before the writer ends; after that
            // not even a lock file may remain.
            writer.remove();
            QVERIFY(!writer.exists());
        }
        QCOMPARE(QDir(QFile::decodeName(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
    }

    void newest_first()
    {
        // Written as January, March, February, so neither the order of writing nor its reverse
        // gives the expected March, February, January. The time doubles as the file name to tell
        // the drafts apart.
        for (const char* t : {"2026-01-02T00:00:00.000Z", "2026-03-01T00:00:00.000Z", "2026-02-01T00:00:00.000Z"}) {
            zelta::DraftWriter writer(folder);
            QCOMPARE(writer.write(sample(), t, {}, QDateTime::fromString(t, Qt::ISODateWithMs)), QString());
        }
        const auto drafts = zelta::list_drafts(folder).drafts;
        QCOMPARE(drafts.size(), std::size_t(3));
        QCOMPARE(drafts[0].file_name, QByteArray("2026-03-01T00:00:00.000Z"));
        QCOMPARE(drafts[2].file_name, QByteArray("2026-01-02T00:00:00.000Z"));
    }

    void hostile_drafts_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // Listing reads headers only: a damaged playlist behind a sound
        // header is listed, and refused with its reason when opened.
        QTest::addColumn<bool>("listed");
        QTest::newRow("corrupt header") << "corrupt" << "no draft header" << false;
        QTest::newRow("no line break in 100 KB") << "long" << "no draft header" << false;
        QTest::newRow("other version") << "version" << "unknown draft version" << false;
        QTest::newRow("header lies about its entries") << "truncated" << "incomplete: 3 of 5 entries" << true;
        QTest::newRow("cut in the middle of the playlist") << "cut" << "line " << true;
        QTest::newRow("symbolic link") << "symlink" << "is a symbolic link" << false;
        QTest::newRow("FIFO") << "fifo" << "not a regular file" << false;
        QTest::newRow("another user's") << "owner" << "belongs to another user" << false;
        QTest::newRow("lock is a symbolic link") << "locklink" << "its lock is a symbolic link" << false;
    }
    void hostile_drafts()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QFETCH(bool, listed);
        // A sound draft beside it is still offered.
        {
            zelta::DraftWriter writer(folder);
            QCOMPARE(writer.write(sample(), "good", {}, QDateTime::currentDateTimeUtc()), QString());
        }
        const QByteArray bad = folder + "/bad.draft";
        QByteArray good;
        // The writer chose the name of the sound draft, so it is looked up. This must come before
        // bad.draft is made, while there is only one match.
        for (const auto& name : QDir(QFile::decodeName(folder)).entryList({"*.draft"}))
            good = folder + '/' + QFile::encodeName(name);
        QFile g(QFile::decodeName(good));
        QVERIFY(g.open(QIODevice::ReadOnly));
        const QByteArray sound = g.readAll();
        const QByteArray header = sound.left(sound.indexOf('\n') + 1);

        // Each case spoils one thing and keeps the rest sound, so that the refusal can only come
        // from that. The link points to a good draft, for instance, and "truncated" claims 5
        // entries above a playlist of 3. The FIFO has no writer: an ordinary blocking open for
        // reading would hang the test.
        if (kind == "corrupt")
            put(bad, "{\"draft\": 1, \"time\"\n[]");
        else if (kind == "long")
            put(bad, QByteArray(100'000, '{'));
        else if (kind == "version")
            put(bad, QByteArray(header).replace("\"draft\":1", "\"draft\":7") + "{}");
        else if (kind == "truncated")
            put(bad, QByteArray(header).replace("\"entries\":3", "\"entries\":5") + sound.mid(header.size()));
        else if (kind == "cut")
            put(bad, sound.left(sound.size() - 40));
        else if (kind == "symlink")
            QVERIFY(::symlink(good.constData(), bad.constData()) == 0);
        else if (kind == "fifo")
            QVERIFY(::mkfifo(bad.constData(), 0600) == 0);
        else if (kind == "owner") {
            put(bad, sound);
            // Only root can give the file away. Root could also still read it afterwards, so the
            // refusal must come from comparing owners, not from a failed open.
            if (::geteuid() != 0)
                QSKIP("needs root to give a file away");
            QVERIFY(::chown(bad.constData(), 4242, 4242) == 0);
        } else if (kind == "locklink") {
            put(bad, sound);
            QVERIFY(::symlink("/dev/null", (folder + "/bad.lock").constData()) == 0);
        }

        const zelta::DraftListing listing = zelta::list_drafts(folder);
        QCOMPARE(listing.drafts.size(), std::size_t(listed ? 2 : 1));
        QVERIFY(std::any_of(listing.drafts.begin(), listing.drafts.end(),
                            [](const zelta::DraftInfo& d) { return d.file_name == "good"; }));
        if (!listed) {
            QCOMPARE(listing.skipped.size(), 1);
            QVERIFY2(listing.skipped.front().startsWith("bad.draft: ") && listing.skipped.front().contains(reason),
                     qPrintable(listing.skipped.front()));
        }
        // With "locklink" the draft file itself is sound and only its lock is not, so reading it
        // is not expected to fail.
        if (kind != "locklink") {
            QString error;
            QVERIFY(!zelta::read_draft(folder, "bad", error));
            // The reason is required only for listed rows, where reading is the first to find the
            // damage. For the others the listing has already been checked for it.
            QVERIFY2(error.startsWith("bad.draft: ") && (!listed || error.contains(reason)), qPrintable(error));
        }
    }

    void folder_that_is_a_symbolic_link()
    {
        QDir().mkpath(tmp.path() + "/elsewhere");
        // symlink() makes no parent directories, so everything above the last part of the path is
        // created first.
        QDir().mkpath(QFile::decodeName(folder).section('/', 0, -2));
        QVERIFY(::symlink((QFile::encodeName(tmp.path()) + "/elsewhere").constData(), folder.constData()) == 0);
        zelta::DraftWriter writer(folder);
        const QString error = writer.write(sample(), {}, {}, QDateTime::currentDateTimeUtc());
        QVERIFY2(error.endsWith("is a symbolic link"), qPrintable(error));
        // Nothing may have been written through the link. The listing then reports the folder
        // itself as its one skipped item.
        QVERIFY(QDir(tmp.path() + "/elsewhere").isEmpty());
        QCOMPARE(zelta::list_drafts(folder).skipped.size(), 1);
    }

    void fingerprint_tells_every_setting()
    {
        const Playlist a = sample();
        QCOMPARE(zelta::playlist_fingerprint(a), zelta::playlist_fingerprint(sample()));
        for (int field = 0; field < 6; ++field) {
            // A fresh copy each round, so exactly one setting differs. Each new value must differ
            // from the sample's second entry, for example duration 2 becoming 0, or the
            // fingerprints would rightly be equal.
            Playlist b = sample();
            TTextItem& e = b.item_at(1);
            switch (field) {
            case 0: e.text += 'x'; break;
            case 1: e.mode = 1; break;
            case 2: e.inverse = true; break;
            case 3: e.speed = 1; break;
            case 4: e.duration = 0; break;
            case 5: e.blink = true; break;
            }
            QVERIFY2(zelta::playlist_fingerprint(b) != zelta::playlist_fingerprint(a), qPrintable(QString::number(field)));
        }
        // Text boundaries count: "ab"+"" is not "a"+"b".
        Playlist c, d;
        // Both playlists have two entries and the same joined text "ab", so neither the count nor
        // the bytes alone can tell them apart.
        c.append(make_entry(0, "ab"));
        c.append(make_entry(0, ""));
        d.append(make_entry(0, "a"));
        d.append(make_entry(0, "b"));
        QVERIFY(zelta::playlist_fingerprint(c) != zelta::playlist_fingerprint(d));
    }
};

// The guiless main needs no display. The moc file is included below because the Q_OBJECT class is
// defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestDraftStore)
#include "test_draftstore.moc"
