// zeltactl fit, and --fit of encode and send, run as a process: a playlist
// in several languages made to read right, the round trip through check,
// and files left as they were where nothing is to change.
#include "filebytes.h"
#include "ptypair.h"
#include "zeltactl_run.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Czech, Polish and German, a line break, and one plain entry.
const QByteArray kJson = QStringLiteral(R"({"entries": [
 {"text": "Dnes zavřeno – Closed today", "mode": 3},
 {"text": "Welcome", "mode": 1},
 {"text": "Zażółć gęślą jaźń", "mode": 0, "speed": 2},
 {"text": "Größe „XL“ für 5 €", "mode": 2, "blink": true},
 {"text": "two\r\nlines", "mode": 0}]})").toUtf8();

// Rows count from 1. Row 2 is plain and has no line here; row 5 is absent because saving has
// already turned its line break into a space, and json() adds that line itself. The closing
// replace strips the backslashes, so the quotes in row 4 are expected bare, not escaped.
const QByteArray kChanges = QStringLiteral("row 1: \"Dnes zavřeno – Closed today\" -> \"Dnes zavreno - Closed today\"\n"
                                           "row 3: \"Zażółć gęślą jaźń\" -> \"Zazolc gesla jazn\"\n"
                                           "row 4: \"Größe „XL“ für 5 €\" -> \"Grosse \\\"XL\\\" fur 5 EUR\"\n")
                                .toUtf8()
                                .replace("\\\"", "\"");

// Malformed JSON or a missing list gives an empty result instead of stopping the test, and the
// caller's comparison then fails.
QStringList texts_of(const QByteArray& json)
{
    QStringList texts;
    for (const QJsonValue& e : QJsonDocument::fromJson(json)["entries"].toArray())
        texts << e["text"].toString();
    return texts;
}

// Makes strings such as 0:cut from the index of the entry, counted from 0, and the kind of
// finding.
QStringList kinds_of(const QByteArray& json)
{
    QStringList kinds;
    for (const QJsonValue& f : QJsonDocument::fromJson(json)["findings"].toArray())
        kinds << QString::number(f["entry"].toInt()) + u':' + f["kind"].toString();
    return kinds;
}

} // namespace

// Runs fit, encode --fit and send --fit on playlists made from the same kJson, so that the ways
// through a file, through JSON and through a port can be held against the same expected texts and
// bytes.
class TestZeltactlFit : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

    // A playlist file as save writes it from kJson.
    QString saved(const char* name)
    {
        const QString file = path(name);
        // save updates an existing file and keeps other content it finds there, so an old file of
        // this name could leak into the result. The caller gets an empty path if save fails.
        QFile::remove(file);
        const auto r = run_zeltactl({"save", file, "--json", "-", "--quiet"}, kJson);
        return r.exit_code == 0 ? file : QString();
    }

private slots:
    // In place: only the changed texts' lines differ, check finds nothing of
    // seven bits or control characters, and a second run touches nothing.
    void file_in_place()
    {
        const QString file = saved("week.zvl");
        QVERIFY(!file.isEmpty());
        const QList<QByteArray> before = QByteArray::fromStdString(read_bytes(file)).split('\n');
        auto r = run_zeltactl({"fit", file});
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, kChanges);

        const QList<QByteArray> after = QByteArray::fromStdString(read_bytes(file)).split('\n');
        // Equal line counts keep the index below valid for both lists.
        QCOMPARE(after.size(), before.size());
        QStringList changed;
        for (qsizetype i = 0; i < after.size(); ++i)
            if (after[i] != before[i])
                changed << QString::fromLatin1(after[i].trimmed());
        // Three lines differ: Welcome needed no change, and the line break was gone since the
        // save.
        QCOMPARE(changed, (QStringList{"Text=Dnes zavreno - Closed today", "Text=Zazolc gesla jazn",
                                       "Text=Grosse \"XL\" fur 5 EUR"}));

        r = run_zeltactl({"check", file, "--format", "json"});
        // Status 3 means that check has findings. The cut remains because fit does not shorten a
        // text to the display: the first one has 27 characters and mode 3 shows 16.
        QCOMPARE(r.exit_code, 3);
        QCOMPARE(kinds_of(r.out), QStringList{"0:cut"});

        // Equal bytes would not reveal a file rewritten with the same content, so the time of the
        // last change is compared too. The pause of 20 ms gives a rewrite a later time.
        const QDateTime written = QFileInfo(file).lastModified();
        const std::string bytes = read_bytes(file);
        QTest::qSleep(20);
        r = run_zeltactl({"fit", file});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(read_bytes(file), bytes);
        QCOMPARE(QFileInfo(file).lastModified(), written);
    }

    void file_to_out()
    {
        const QString file = saved("in.zvl");
        const std::string original = read_bytes(file);
        const QString out = path("out.zvl");
        auto r = run_zeltactl({"fit", file, "-o", out, "--quiet"});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, QByteArray());
        // With -o the fitted playlist goes to the other file, and the input must stay byte for
        // byte.
        QCOMPARE(read_bytes(file), original);
        r = run_zeltactl({"show", out, "--json"});
        QCOMPARE(texts_of(r.out), (QStringList{"Dnes zavreno - Closed today", "Welcome", "Zazolc gesla jazn",
                                               "Grosse \"XL\" fur 5 EUR", "two lines"}));
    }

    // JSON in, JSON out; the changes go to standard error then. Settings
    // stay as they are.
    void json()
    {
        auto r = run_zeltactl({"fit", "--json", "-"}, kJson);
        QCOMPARE(r.exit_code, 0);
        // Read straight from JSON, the text still has its line break: CR and LF are listed as hex
        // in brackets and together become one space.
        QCOMPARE(r.err, kChanges + "row 5: \"two[0x0D][0x0A]lines\" -> \"two lines\"\n");
        const QJsonArray entries = QJsonDocument::fromJson(r.out)["entries"].toArray();
        QCOMPARE(entries.size(), 5);
        QCOMPARE(entries[3]["text"].toString(), QStringLiteral("Grosse \"XL\" fur 5 EUR"));
        QCOMPARE(entries[3]["mode"].toInt(), 2);
        QCOMPARE(entries[3]["blink"].toBool(), true);
        QCOMPARE(entries[2]["speed"].toInt(), 2);

        const QString out = path("fitted.json");
        r = run_zeltactl({"fit", "--json", "-", "--output=" + out, "--quiet"}, kJson);
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out + r.err, QByteArray());
        // value(4) gives an empty string when the list is too short, so the test fails instead of
        // reading past the end.
        QCOMPARE(texts_of(QByteArray::fromStdString(read_bytes(out))).value(4), QStringLiteral("two lines"));
    }

    // encode --fit sends what fit makes; the file stays.
    void encode_and_send_fit()
    {
        const QString file = saved("send.zvl");
        const std::string original = read_bytes(file);
        const auto fitted = run_zeltactl({"fit", "--json", "-", "--quiet"}, kJson);
        // The expected bytes come the long way round, fit on the JSON and then encode, so encode
        // --fit and send --fit are both measured against the same output.
        const auto want = run_zeltactl({"encode", "--json", "-", "--quiet"}, fitted.out);
        auto r = run_zeltactl({"encode", file, "--fit"});
        QCOMPARE(r.exit_code, 0);
        QVERIFY(r.out.contains("Dnes zavreno - C\r"));
        // Saved, the line break became a space already: the rest is the same.
        QCOMPARE(r.out, want.out);
        // Only the cut is left to warn about.
        QCOMPARE(r.err, QByteArray("zeltactl: warning: row 1: Only 16 of 27 characters are shown in this mode: "
                                   "\"Dnes zavreno - C\".\n"));
        QCOMPARE(read_bytes(file), original);

        PtyPair pty;
        QVERIFY(pty.ok());
        QVERIFY(pty.spy() >= 0);
        r = run_zeltactl({"send", file, "--port", pty.slavePath(), "--fit", "--quiet"});
        QCOMPARE(r.exit_code, 0);
        // What arrives at the other end of the pseudo-terminal must equal the encoded bytes. The
        // file is compared once more after it, since --fit must not write the fitted texts back.
        QCOMPARE(pty.read(int(want.out.size()), 10000), want.out);
        QCOMPARE(read_bytes(file), original);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        // Usage mistakes give status 2 whether or not the named file exists; a file that is not
        // there and a folder given as OUT give status 1. --fit takes no value, so --fit=x counts
        // as an unknown option.
        QTest::newRow("no input") << QStringList{"fit"} << 2 << QByteArray("give either FILE or --json IN");
        QTest::newRow("both inputs") << QStringList{"fit", "a.zvl", "--json", "-"} << 2
                                     << QByteArray("give either FILE or --json IN");
        QTest::newRow("unknown option") << QStringList{"fit", "a.zvl", "--hex"} << 2
                                        << QByteArray("unknown option '--hex'");
        QTest::newRow("-o without value") << QStringList{"fit", "a.zvl", "-o"} << 2
                                          << QByteArray("option -o needs a value");
        QTest::newRow("no such file") << QStringList{"fit", "none.zvl"} << 1 << QByteArray("no such file");
        QTest::newRow("folder for OUT") << QStringList{"fit", "--json", "-", "-o", "."} << 1
                                        << QByteArray("zeltactl: fit: Unable to write to");
        QTest::newRow("encode --fit=x") << QStringList{"encode", "a.zvl", "--fit=x"} << 2
                                        << QByteArray("unknown option '--fit=x'");
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        const auto r = run_zeltactl(args, kJson);
        QCOMPARE(r.exit_code, status);
        QVERIFY2(r.err.contains(message), r.err.constData());
        QCOMPARE(r.out, QByteArray());
    }
};

QTEST_MAIN(TestZeltactlFit)
#include "test_zeltactl_fit.moc"
