/*
 * Checks how playlists are written to and read from INI-style files, byte for byte. Entries go out
 * through write_playlist into an IniFile, through write_new_playlist in chunks, or through
 * write_playlist_file onto disk, where an existing playlist is updated and keeps its hand edits;
 * they come back through read_playlist, PlaylistReader or read_playlist_file. The helpers at the
 * top build entries and expected lines by hand, so that reader and writer are not only tested
 * against each other. Slots share no state, and each makes its own temporary folder where it needs
 * one.
 */
#include "files/playlistfile.h"
#include "model/errors.h"

#include "entries.h"
#include "filebytes.h"
#include "unprivileged.h"
#include "workedexample.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using zelta::IniFile;

// Lets the data tables below carry std::string columns. The rows need raw bytes, among them NULs
// and ones that are not valid UTF-8.
Q_DECLARE_METATYPE(std::string)

namespace {

Playlist playlist(std::initializer_list<TTextItem> entries)
{
    Playlist p;
    for (const TTextItem& e : entries)
        p.append(e);
    return p;
}

// The second entry is inverse, while kWorkedExample, the matching bytes, has no Inverse key. Saved
// as a new file this gives kWorkedExample plus one line; reading kWorkedExample itself gives both
// entries as not inverse.
Playlist worked_example()
{
    return playlist({make_entry(1, "Welcome", 1, 0, false),
                     make_entry(4, "Open daily 9-18", 2, 2, true, /*inverse*/ true)});
}

// Spells out a section as the writer is expected to lay it out, without an Inverse line. Mind the
// order of the arguments: here text comes before mode, in make_entry after it. entry_lines(10,
// "e10", 3, 1, 2, 0) starts with [TxItem(0xa)] and has Mode=3, Speed=1, Duration=2 and Blink=0.
std::string entry_lines(int index, const std::string& text, int mode, int speed, int duration, int blink)
{
    return "[" + zelta::playlist_section_name(index) + "]\r\nText=" + text + "\r\nMode="
        + std::to_string(mode) + "\r\nSpeed=" + std::to_string(speed) + "\r\nDuration="
        + std::to_string(duration) + "\r\nBlink=" + std::to_string(blink) + "\r\n";
}

bool same_entry(const TTextItem& a, const TTextItem& b)
{
    return a.text == b.text && a.mode == b.mode && a.inverse == b.inverse && a.speed == b.speed
        && a.duration == b.duration && a.blink == b.blink;
}

Playlist load(const QString& path)
{
    Playlist p;
    // Reading a missing file returns false without an error. The marker entry then makes the count
    // 1, so that a test that expects an empty playlist fails instead of passing for want of a
    // file.
    if (!zelta::read_playlist_file(QFile::encodeName(path), p))
        p.append(make_entry(-1, "<no file>", -1, -1, false));
    return p;
}

Playlist load_bytes(const std::string& bytes) { return zelta::read_playlist(bytes); }

} // namespace

// A slot whose name ends in _data fills the table for the slot of the same name without the
// ending, which Qt Test runs once per row. A failed check leaves the slot at once, so what a slot
// changes outside itself has to be put back before its checks.
class TestPlaylistFile : public QObject {
    Q_OBJECT
private slots:
    void worked_example_bytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("week.zvl");
        zelta::write_playlist_file(QFile::encodeName(path), worked_example());
        // The extra line is 11 bytes, so the file has 199. It lands at the very end because the
        // inverse entry is the last one and Inverse follows Blink.
        const std::string bytes = read_bytes(path);
        // The 188 bytes of a file without inverse entries, and the key of the inverse one.
        QCOMPARE(bytes, kWorkedExample + "Inverse=1\r\n");

        const Playlist p = load(path);
        QCOMPARE(p.count(), 2);
        QVERIFY(same_entry(p.item_at(0), worked_example().item_at(0)));
        QVERIFY(same_entry(p.item_at(1), worked_example().item_at(1)));
    }

    // Where the inverse flag goes, and that files without it keep their bytes.
    void inverse_key_data()
    {
        QTest::addColumn<std::string>("before"); // "" for no file
        QTest::addColumn<bool>("first_inverse");
        QTest::addColumn<bool>("second_inverse");
        QTest::addColumn<std::string>("after");
        const std::string no_inverse = kWorkedExample;
        // Returns file with add put in right behind the first place where after occurs, which has
        // to be there. Blink=0 occurs only in the first entry of the worked example and Blink=1
        // only in the second, so those lines choose the entry.
        const auto with = [&](std::string file, const std::string& after, const std::string& add) {
            file.insert(file.find(after) + after.size(), add);
            return file;
        };
        // A comment in front of [info] that only an update in place keeps: a file written anew
        // from the entries would lose it.
        const std::string hand = "; mine\r\n" + kWorkedExample;
        QTest::newRow("new file, no inverse entry") << std::string() << false << false << no_inverse;
        QTest::newRow("new file, inverse entry after Blink")
            << std::string() << false << true << no_inverse + "Inverse=1\r\n";
        QTest::newRow("update without keys, no inverse entry: same bytes") << hand << false << false << hand;
        QTest::newRow("update without keys, inverse entry")
            << hand << true << false << with(hand, "Blink=0\r\n", "Inverse=1\r\n");
        // The key stands right after Text, in lower case and with blanks around the equals sign.
        // For an entry that is not inverse it is not taken out but set to 0, in its old place and
        // spelling; only the blanks go.
        const std::string stale = with(hand, "Text=Welcome\r\n", "inverse = 1\r\n");
        QTest::newRow("stale key on a normal entry set back")
            << stale << false << false << with(hand, "Text=Welcome\r\n", "inverse=0\r\n");
        const std::string zero = with(hand, "Blink=1\r\n", "Inverse=0\r\n");
        QTest::newRow("key there, entry inverse") << zero << false << true << with(hand, "Blink=1\r\n", "Inverse=1\r\n");
        QTest::newRow("key there, entry normal: kept") << zero << false << false << zero;
    }
    void inverse_key()
    {
        QFETCH(std::string, before);
        QFETCH(bool, first_inverse);
        QFETCH(bool, second_inverse);
        QFETCH(std::string, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("week.zvl");
        if (!before.empty())
            write_bytes(path, before);
        Playlist p = worked_example();
        p.item_at(0).inverse = first_inverse;
        p.item_at(1).inverse = second_inverse;
        zelta::write_playlist_file(QFile::encodeName(path), p);
        QCOMPARE(read_bytes(path), after);
        const Playlist back = load(path);
        QCOMPARE(back.count(), 2);
        QCOMPARE(back.item_at(0).inverse, first_inverse);
        QCOMPARE(back.item_at(1).inverse, second_inverse);
    }

    // [info] is written even with nothing to list, and has to be: a non-empty file without it is
    // refused as no playlist.
    void empty_playlist()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.zvl");
        zelta::write_playlist_file(QFile::encodeName(path), Playlist());
        QCOMPARE(read_bytes(path), std::string("[info]\r\nsig=ZELTA control playlist\r\nicount=0\r\n"));
        QCOMPARE(load(path).count(), 0);
    }

    // Indexes are written in lower-case hex without padding. The rows stand where the form
    // changes: 9 to a, then 16 as 0x10 and 256 as 0x100; 999999 is the highest index that the
    // limit of 1,000,000 entries allows.
    void section_names_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "TxItem(0x0)";
        QTest::newRow("9") << 9 << "TxItem(0x9)";
        QTest::newRow("10") << 10 << "TxItem(0xa)";
        QTest::newRow("16") << 16 << "TxItem(0x10)";
        QTest::newRow("31") << 31 << "TxItem(0x1f)";
        QTest::newRow("256") << 256 << "TxItem(0x100)";
        QTest::newRow("999999") << 999999 << "TxItem(0xf423f)";
    }
    void section_names()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(QString::fromStdString(zelta::playlist_section_name(index)), name);
    }

    void entries_land_in_their_sections()
    {
        Playlist p;
        // 17 entries reach the two-digit name 0x10. The fields run differently, so that a mix-up
        // of entries or fields shows: entry 10 gets mode 10 % 7 = 3, speed 10 % 3 = 1, duration 11
        // % 3 = 2 and blink 0.
        for (int i = 0; i < 17; ++i)
            p.append(make_entry(i % 7, "e" + std::to_string(i), i % 3, (i + 1) % 3, i % 2));
        IniFile ini;
        zelta::write_playlist(ini, p);
        const std::string bytes = ini.bytes();
        QVERIFY(bytes.find(entry_lines(10, "e10", 3, 1, 2, 0)) != std::string::npos);
        QVERIFY(bytes.find(entry_lines(16, "e16", 2, 1, 2, 0)) != std::string::npos);
        const Playlist back = load_bytes(bytes);
        QCOMPARE(back.count(), 17);
        for (int i = 0; i < 17; ++i)
            QVERIFY(same_entry(back.item_at(i), p.item_at(i)));
    }

    void empty_text_is_written_as_key()
    {
        IniFile ini;
        zelta::write_playlist(ini, playlist({make_entry(0, "", 0, 0, false)}));
        // A missing key would read back as empty text too, so only the bytes can tell that Text=
        // is there.
        QVERIFY(ini.bytes().find("[TxItem(0x0)]\r\nText=\r\nMode=0\r\n") != std::string::npos);
        QCOMPARE(load_bytes(ini.bytes()).item_at(0).text, std::string());
    }

    // A new file is written straight from the entries: the bytes of the
    // writes into an empty IniFile.
    void new_file_as_written_into_ini()
    {
        Playlist p = worked_example();
        // Numbers at the ends of their ranges (32 bits for mode, 8 signed bits for speed and
        // duration) and texts with line breaks, a leading blank and brackets: cases where two ways
        // of writing could drift apart.
        p.append(make_entry(-5, "", -128, 127, true));
        p.append(make_entry(INT32_MAX, "two\r\nlines\rand\nmore\r\n", 0, 0, false));
        p.append(make_entry(INT32_MIN, " [x]\r\n", 1, 2, true));
        for (int i = 0; i < 40; ++i) // more than one chunk
            p.append(make_entry(i % 7, std::string(3000, char('a' + i % 26)), i % 3, i % 3, i % 2));
        IniFile ini;
        zelta::write_playlist(ini, p);
        std::string direct;
        zelta::write_new_playlist(p, [&](std::string_view chunk) { direct.append(chunk); });
        QCOMPARE(direct, ini.bytes());
    }

    // A hand-edited playlist of five entries, saved again with three.
    void update_hand_edited_file()
    {
        Playlist five;
        for (int i = 0; i < 5; ++i)
            five.append(make_entry(i, "old" + std::to_string(i), 0, 0, false));
        QTemporaryDir dir;
        const QString path = dir.filePath("edited.zvl");
        zelta::write_playlist_file(QFile::encodeName(path), five);

        std::string edited = read_bytes(path);
        // Changes the first match only, and insists that there is one: an edit that finds nothing
        // would leave the file as the writer made it and test nothing.
        const auto replace = [&](const std::string& from, const std::string& to) {
            const auto at = edited.find(from);
            QVERIFY2(at != std::string::npos, from.c_str());
            edited.replace(at, from.size(), to);
        };
        replace("[info]\r\n", "; written by hand\r\n[info]\r\n");
        replace("Text=old1\r\n", "Text=old1\r\nNote=keep me\r\n");
        replace("Text=old2", "TEXT = old2");
        // The header of the next section is part of the search text because the three key lines
        // occur in all five sections; with it only those of entry 0 match.
        replace("Speed=0\r\nDuration=0\r\nBlink=0\r\n[TxItem(0x1)]",
                "Speed=0\r\nDuration=0\r\n[TxItem(0x1)]"); // entry 0 has no Blink
        replace("[TxItem(0x2)]", "\r\n[txitem(0X2)]");       // a blank line, other case
        write_bytes(path, edited);

        zelta::write_playlist_file(QFile::encodeName(path), playlist({make_entry(6, "new0", 2, 1, true),
                                                   make_entry(5, "new1", 1, 2, false),
                                                   make_entry(4, "new2", 0, 0, true)}));
        // What the hand edits left has to survive: the comment, the unknown Note key, the order,
        // the blank line, the case of TEXT and of [txitem(0X2)]. Values change, and the missing
        // Blink of entry 0 is added. Sections 3 and 4 stay although icount is now 3, so the
        // playlist read back ends before them.
        const std::string expected =
            "; written by hand\r\n"
            "[info]\r\n"
            "sig=ZELTA control playlist\r\n"
            "icount=3\r\n"
            "[TxItem(0x0)]\r\n"
            "Text=new0\r\nMode=6\r\nSpeed=2\r\nDuration=1\r\n"
            "Blink=1\r\n" // added after the section's last key line
            "[TxItem(0x1)]\r\n"
            "Text=new1\r\nNote=keep me\r\nMode=5\r\nSpeed=1\r\nDuration=2\r\nBlink=0\r\n"
            "\r\n"
            "[txitem(0X2)]\r\n"
            "TEXT=new2\r\nMode=4\r\nSpeed=0\r\nDuration=0\r\nBlink=1\r\n"
            + entry_lines(3, "old3", 3, 0, 0, 0) + entry_lines(4, "old4", 4, 0, 0, 0);
        QCOMPARE(read_bytes(path), expected);
        const Playlist back = load(path);
        QCOMPARE(back.count(), 3);
        QCOMPARE(back.item_at(2).text, std::string("new2"));
    }

    // Bytes without an [info] section are no playlist: neither read as an
    // empty one nor written into. An empty file, or [info] without a
    // valid icount, is an empty playlist.
    void not_a_playlist_data()
    {
        QTest::addColumn<std::string>("bytes");
        QTest::addColumn<bool>("playlist");
        // The length is given because a std::string made from a plain literal ends at its first
        // NUL.
        QTest::newRow("picture") << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20) << false;
        QTest::newRow("text") << std::string("just some notes\nno sections at all") << false;
        QTest::newRow("binary with other sections") << std::string("[TxItem(0x0)]\r\nText=x\r\n\0\xff[data]", 29) << false;
        QTest::newRow("empty file") << std::string() << true;
        // Finding [Info] is enough, even after a byte-order mark, with blanks round it and in
        // another case; "many" is no number, so the count is 0.
        QTest::newRow("[info] without icount") << std::string("\xEF\xBB\xBF [Info] \r\nicount=many\r\n") << true;
    }
    void not_a_playlist()
    {
        QFETCH(std::string, bytes);
        QFETCH(bool, playlist);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.zvl");
        write_bytes(path, bytes);
        const QByteArray name = QFile::encodeName(path);
        if (playlist) {
            QCOMPARE(load(path).count(), 0);
            zelta::write_playlist_file(name, worked_example());
            QCOMPARE(load(path).count(), 2);
            return;
        }
        // Filled beforehand, so that the count of 2 after the error shows that a refused file
        // leaves the caller's playlist alone.
        Playlist p = worked_example();
        try {
            zelta::read_playlist_file(name, p);
            QFAIL("read as a playlist");
        } catch (const zelta::ENotPlaylistFile& e) {
            QCOMPARE(QString::fromStdString(e.message()), path + " is not a playlist file.");
        }
        QCOMPARE(p.count(), 2);
        // Saving onto such a file is refused as well, with the same type of error, and its bytes
        // stay as they were: picking a picture by mistake does not destroy it.
        QVERIFY_THROWS_EXCEPTION(zelta::ENotPlaylistFile, zelta::write_playlist_file(name, worked_example()));
        QCOMPARE(read_bytes(path), bytes);
    }

    void icount_data()
    {
        QTest::addColumn<std::string>("info");
        QTest::addColumn<int>("count");
        QTest::newRow("missing") << std::string("[info]\r\nsig=x\r\n") << 0;
        // Unlike read_playlist_file, which throws for a file without [info], read_playlist takes
        // such bytes as an empty playlist, here although two entry sections follow.
        QTest::newRow("no info section") << std::string() << 0;
        QTest::newRow("negative") << std::string("[info]\r\nicount=-2\r\n") << 0;
        QTest::newRow("not an integer") << std::string("[info]\r\nicount=two\r\n") << 0;
        QTest::newRow("empty") << std::string("[info]\r\nicount=\r\n") << 0;
        QTest::newRow("hex") << std::string("[info]\r\nicount=$2\r\n") << 2;
        QTest::newRow("equal") << std::string("[info]\r\nicount=2\r\n") << 2;
        QTest::newRow("fewer than sections") << std::string("[info]\r\nicount=1\r\n") << 1;
        QTest::newRow("more than sections") << std::string("[info]\r\nicount=4\r\n") << 4;
        QTest::newRow("other case") << std::string("[INFO]\r\nICOUNT=2\r\n") << 2;
        // The first match settles it, even when it is of no use: an [info] without icount is not
        // made up for by a later [Info], nor a bad icount by a later good one.
        QTest::newRow("first info section only") << std::string("[info]\r\nsig=x\r\n[Info]\r\nicount=2\r\n") << 0;
        QTest::newRow("first icount only") << std::string("[info]\r\nicount=x\r\nicount=2\r\n") << 0;
    }
    void icount()
    {
        QFETCH(std::string, info);
        QFETCH(int, count);
        // The same two sections follow whatever [info] says, so icount alone makes the difference:
        // with 1 the second is ignored, with 4 the entries 2 and 3 get the defaults, speed and
        // duration 1 and the rest empty or 0.
        const Playlist p = load_bytes(info + entry_lines(0, "a", 3, 2, 0, 1) + entry_lines(1, "b", 4, 0, 2, 0));
        QCOMPARE(p.count(), count);
        if (count >= 1)
            QVERIFY(same_entry(p.item_at(0), make_entry(3, "a", 2, 0, true)));
        if (count >= 2)
            QVERIFY(same_entry(p.item_at(1), make_entry(4, "b", 0, 2, false)));
        for (int i = 2; i < count; ++i) // no section: the reading defaults
            QVERIFY(same_entry(p.item_at(i), make_entry(0, "", 1, 1, false)));
    }

    void icount_is_bounded()
    {
        // The largest 32-bit count is cut to the limit, so a few bytes do not lead to two billion
        // entries. The second call passes a limit of its own, 10; its one section has index 10,
        // the eleventh, and is left out.
        const std::string info = "[info]\r\nicount=2147483647\r\n";
        QCOMPARE(zelta::read_playlist(info).count(), zelta::kMaxPlaylistEntries);
        QCOMPARE(zelta::read_playlist(info + entry_lines(10, "x", 0, 0, 0, 0), 10).count(), 10);
        QCOMPARE(zelta::kMaxPlaylistEntries, 1'000'000);
    }

    // One entry section read with given key lines.
    void entry_values_data()
    {
        QTest::addColumn<std::string>("lines");
        QTest::addColumn<std::string>("text");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("duration");
        QTest::addColumn<bool>("blink");
        QTest::addColumn<bool>("inverse");
        const auto row = [](const char* name, const char* lines, const char* text, int mode, int speed,
                            int duration, bool blink, bool inverse = false) {
            QTest::newRow(name) << std::string(lines) << std::string(text) << mode << speed << duration
                                << blink << inverse;
        };
        row("no keys", "", "", 0, 1, 1, false);
        row("Mode=0x6", "Mode=0x6", "", 6, 1, 1, false);
        row("Mode kept whole", "Mode=-70000", "", -70000, 1, 1, false);
        // Numbers beyond the range keep their low bits: $FFFFFFFF is -1 in 32 bits, and speed and
        // duration keep 8 signed bits, so 257 becomes 257 - 256 = 1, 255 becomes -1, 0x102 becomes
        // 2 and -129 becomes 127.
        row("Mode=$FFFFFFFF", "Mode=$FFFFFFFF", "", -1, 1, 1, false);
        row("Speed=257", "Speed=257", "", 0, 1, 1, false);
        row("Speed=255", "Speed=255", "", 0, -1, 1, false);
        row("Duration=0x102", "Duration=0x102", "", 0, 1, 2, false);
        row("Duration=-129", "Duration=-129", "", 0, 1, 127, false);
        // What is not a number, or empty, gives the default 1 and not 0; a written 0 is kept.
        row("Speed=fast", "Speed=fast", "", 0, 1, 1, false);
        row("Speed empty", "Speed=", "", 0, 1, 1, false);
        row("Speed=0", "Speed=0", "", 0, 0, 1, false);
        row("Blink=1", "Blink=1", "", 0, 1, 1, true);
        // Blink is read as a number: values other than 0 are on, while the words yes and true are
        // no numbers and give the default, off. Inverse follows the same rule below.
        row("Blink=2", "Blink=2", "", 0, 1, 1, true);
        row("Blink=-1", "Blink=-1", "", 0, 1, 1, true);
        row("Blink=0x10", "Blink=0x10", "", 0, 1, 1, true);
        row("Blink=0", "Blink=0", "", 0, 1, 1, false);
        row("Blink=yes", "Blink=yes", "", 0, 1, 1, false);
        row("Blink=true", "Blink=true", "", 0, 1, 1, false);
        row("Blink empty", "Blink=", "", 0, 1, 1, false);
        row("text blanks", "Text=  hello there \t", "hello there", 0, 1, 1, false);
        // One pair of quotes, double or single, comes off while the blanks within stay, so quotes
        // are the way to keep blanks at the ends.
        row("text quoted", "Text=\" quoted \"", " quoted ", 0, 1, 1, false);
        row("text apostrophes", "Text='x'", "x", 0, 1, 1, false);
        row("other case keys", "text=hi\r\nMODE=3\r\nsPeEd=2\r\nBLINK=1", "hi", 3, 2, 1, true);
        row("first key wins", "Text=one\r\nText=two", "one", 0, 1, 1, false);
        row("Inverse=1", "Inverse=1", "", 0, 1, 1, false, true);
        row("inverse=0x10", "inverse=0x10", "", 0, 1, 1, false, true);
        row("Inverse=-1", "INVERSE = -1", "", 0, 1, 1, false, true);
        row("Inverse=0", "Inverse=0", "", 0, 1, 1, false, false);
        row("Inverse=yes", "Inverse=yes", "", 0, 1, 1, false, false);
        row("first Inverse wins", "Inverse=0\r\nInverse=1", "", 0, 1, 1, false, false);
    }
    void entry_values()
    {
        QFETCH(std::string, lines);
        QFETCH(std::string, text);
        QFETCH(int, mode);
        QFETCH(int, speed);
        QFETCH(int, duration);
        QFETCH(bool, blink);
        QFETCH(bool, inverse);
        const Playlist p = load_bytes("[info]\r\nicount=1\r\n[TxItem(0x0)]\r\n" + lines + "\r\n");
        QCOMPARE(p.count(), 1);
        const TTextItem& e = p.item_at(0);
        QCOMPARE(e.text, text);
        QCOMPARE(e.mode, mode);
        QCOMPARE(int(e.speed), speed);
        QCOMPARE(int(e.duration), duration);
        QCOMPARE(e.blink, blink);
        QCOMPARE(e.inverse, inverse);
    }

    void section_names_match_as_text()
    {
        // Names are compared as text without regard to case, not as numbers: 0XA finds entry 10,
        // whose name is 0xa, but 0x00 does not find entry 0. icount is 11 so that index 10 is just
        // within.
        const Playlist p = load_bytes(
            "[info]\r\nicount=11\r\n[TxItem(0x00)]\r\nText=padded\r\n[TXITEM(0XA)]\r\nText=ten\r\n");
        QCOMPARE(p.item_at(0).text, std::string()); // 0x00 is not 0x0
        QCOMPARE(p.item_at(10).text, std::string("ten"));
    }

    // Entry sections are found wherever they stand in the file.
    void sections_in_any_order()
    {
        // icount comes last here, so a reader that goes through the bytes once has to keep the
        // entries until the end. Text in [other] must not slip into the entry before it, and entry
        // 4, which has no section, is empty.
        const Playlist p = load_bytes("[TxItem(0x2)]\r\nText=two\r\n[TxItem(0x0)]\r\nText=zero\r\n"
                                      "[other]\r\nText=x\r\n[TxItem(0x1)]\r\nText=one\r\n"
                                      "[TxItem(0x3)]\r\nText=three\r\n[info]\r\nicount=5\r\n");
        QCOMPARE(p.count(), 5);
        const char* texts[] = {"zero", "one", "two", "three", ""};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(p.item_at(i).text, std::string(texts[i]));
    }

    // Of repeated sections the first counts, wherever the repeat stands.
    void repeated_sections()
    {
        // A repeat is ignored as a whole, its new keys too: Mode=5 and Mode=4 do not get into the
        // first sections, which name no mode, so both entries keep the default 0. Likewise icount
        // stays 2.
        const Playlist p = load_bytes("[TxItem(0x1)]\r\nText=first one\r\n"
                                      "[info]\r\nicount=2\r\n[TxItem(0x0)]\r\nText=zero\r\n"
                                      "[TXITEM(0x1)]\r\nText=second one\r\nMode=5\r\n"
                                      "[Info]\r\nicount=3\r\n[TxItem(0x0)]\r\nMode=4\r\n");
        QCOMPARE(p.count(), 2);
        QVERIFY(same_entry(p.item_at(0), make_entry(0, "zero", 1, 1, false)));
        QVERIFY(same_entry(p.item_at(1), make_entry(0, "first one", 1, 1, false)));
    }

    // However the bytes come in pieces, the same entries come out.
    void read_in_pieces()
    {
        // One file with much that a cut can split: a three-byte mark, all three kinds of line end,
        // a blank line, quotes with blanks round them, and a last line without an end.
        const std::string file = "\xEF\xBB\xBF[info]\r\n; by hand\r\nicount=3\r\n"
            + entry_lines(0, "zero", 1, 2, 0, 1)
            + "[TxItem(0x1)]\rText=one\rMode=3\r\n\n[TxItem(0x2)]\nText = \"two\" \nBlink=1";
        // Feeds the pieces in order to a fresh reader and sums up the result: the count, then for
        // each entry its text, a slash, and mode, speed, duration and blink as digits. "one/3110"
        // is mode 3, the defaults 1 and 1, and no blink.
        const auto read = [](const std::vector<std::string_view>& pieces) {
            zelta::PlaylistReader reader;
            for (std::string_view piece : pieces)
                reader.read(piece);
            const Playlist p = reader.finish();
            std::vector<std::string> got = {std::to_string(p.count())};
            for (const TTextItem& e : p.entries())
                got.push_back(e.text + "/" + std::to_string(e.mode) + std::to_string(e.speed)
                              + std::to_string(e.duration) + std::to_string(e.blink));
            return got;
        };
        const std::vector<std::string> want = {"3", "zero/1201", "one/3110", "two/0111"};
        const std::string_view all(file);
        QCOMPARE(read({all}), want);
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < all.size(); ++i)
            bytes.push_back(all.substr(i, 1));
        QCOMPARE(read(bytes), want);
        // Each pair of cuts with a <= b is tried, so pieces may also be empty. This finds splits
        // inside the byte-order mark, between CR and LF, or within a key, where the reader has to
        // remember how the last piece ended.
        for (std::size_t a = 0; a <= all.size(); ++a)
            for (std::size_t b = a; b <= all.size(); ++b)
                if (read({all.substr(0, a), all.substr(a, b - a), all.substr(b)}) != want)
                    QFAIL(qPrintable(QString("pieces cut at %1 and %2").arg(a).arg(b)));
    }

    // A file much larger than the pieces it is read in.
    void large_file()
    {
        Playlist p;
        for (int i = 0; i < 30'000; ++i)
            p.append(make_entry(i % 7, "entry " + std::to_string(i) + std::string(i % 50, '.'), i % 3, 2 - i % 3, i % 2));
        QTemporaryDir dir;
        const QString path = dir.filePath("large.zvl");
        zelta::write_playlist_file(QFile::encodeName(path), p);
        QVERIFY(QFileInfo(path).size() > 2'000'000);
        const Playlist back = load(path);
        QCOMPARE(back.count(), p.count());
        for (int i = 0; i < p.count(); ++i)
            if (!same_entry(back.item_at(i), p.item_at(i)))
                QFAIL(qPrintable(QString("entry %1").arg(i)));
    }

    void long_text()
    {
        const std::string text = std::string(1000, 'a') + std::string(1000, 'b') + std::string(1000, 'c');
        IniFile ini;
        zelta::write_playlist(ini, playlist({make_entry(0, text, 0, 0, false)}));
        QVERIFY(ini.bytes().find("Text=" + text + "\r\n") != std::string::npos);
        // The writer keeps all 3000 characters; the cut comes on reading, at 2047: all of the a
        // and b and 47 of the c.
        QCOMPARE(load_bytes(ini.bytes()).item_at(0).text, text.substr(0, 2047));
    }

    // A line break cannot add lines, sections or keys to the file.
    void line_breaks_in_text()
    {
        IniFile ini;
        zelta::write_playlist(ini, playlist({make_entry(0, "two\r\nlines", 0, 0, false),
                                            make_entry(0, "x\n[info]\nicount=99\r[TxItem(0x0)]\rMode=6", 0, 0, false)}));
        const Playlist back = load_bytes(ini.bytes());
        QCOMPARE(back.count(), 2);
        // CR LF together becomes one blank, a lone CR or LF one each, so that [info], icount and
        // Mode in the second text stay plain text.
        QCOMPARE(back.item_at(0).text, std::string("two lines"));
        QCOMPARE(back.item_at(0).mode, 0);
        QCOMPARE(back.item_at(1).text, std::string("x [info] icount=99 [TxItem(0x0)] Mode=6"));
        const std::string bytes = ini.bytes();
        // Three lines for [info], sig and icount, and six for each entry (header, Text, Mode,
        // Speed, Duration, Blink): 15 in all. A break that got through would add to it.
        QCOMPARE(std::count(bytes.begin(), bytes.end(), '\n'), 3 + 2 * 6);
    }

    void line_ends_and_byte_order_mark_data()
    {
        QTest::addColumn<std::string>("file");
        auto with = [](const std::string& eol) {
            std::string s;
            for (size_t i = 0; i < kWorkedExample.size(); ++i) {
                if (kWorkedExample.compare(i, 2, "\r\n") == 0) {
                    s += eol;
                    ++i;
                } else {
                    s += kWorkedExample[i];
                }
            }
            return s;
        };
        QTest::newRow("LF") << with("\n");
        QTest::newRow("CR") << with("\r");
        QTest::newRow("byte-order mark") << "\xEF\xBB\xBF" + kWorkedExample;
        QTest::newRow("blank lines and comments") << with("\r\n\r\n; note\r\n");
    }
    void line_ends_and_byte_order_mark()
    {
        QFETCH(std::string, file);
        const Playlist p = load_bytes(file);
        QCOMPARE(p.count(), 2);
        QVERIFY(same_entry(p.item_at(0), make_entry(1, "Welcome", 1, 0, false)));
        // Not compared with worked_example().item_at(1): the bytes have no Inverse key, so the
        // entry reads as not inverse.
        QVERIFY(same_entry(p.item_at(1), make_entry(4, "Open daily 9-18", 2, 2, true)));
    }

    void no_file_does_nothing()
    {
        QTemporaryDir dir;
        // A folder and an empty path count as no file too: the answer is false, not an exception,
        // no callback is called and the playlist keeps its entries.
        for (const QString& path : {dir.filePath("missing.zvl"), dir.path(), QString()}) {
            Playlist p = worked_example();
            bool called = false;
            QVERIFY(!zelta::read_playlist_file(QFile::encodeName(path), [&](int) { called = true; }, [&](TTextItem&&) { called = true; }));
            QVERIFY(!called);
            QVERIFY(!zelta::read_playlist_file(QFile::encodeName(path), p));
            QCOMPARE(p.count(), 2);
        }
    }

    void entry_by_entry()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("a.zvl");
        write_bytes(path, kWorkedExample);
        std::vector<std::string> calls;
        QVERIFY(zelta::read_playlist_file(QFile::encodeName(path), [&](int n) { calls.push_back("begin " + std::to_string(n)); },
            [&](TTextItem&& e) { calls.push_back(e.text); }));
        QCOMPARE(calls, (std::vector<std::string>{"begin 2", "Welcome", "Open daily 9-18"}));
    }

    // A file that exists but cannot be read is a failure with its reason,
    // not an empty playlist: a file over the size limit (sparse, it costs
    // no disk), a read error (/proc/self/mem has nothing mapped at offset
    // 0) and a file that its owner may not read.
    void unreadable_file_throws_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("over the size limit") << "huge.zvl" << "File too large";
        QTest::newRow("read error") << "/proc/self/mem" << "Input/output error";
        QTest::newRow("no permission") << "locked.zvl" << "Permission denied";
    }
    void unreadable_file_throws()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = name.startsWith('/') ? name : dir.filePath(name);
        if (name == "huge.zvl") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.resize(qint64(zelta::ini::kMaxFileBytes) + 1));
        } else if (name == "locked.zvl") {
            // Its owner, an ordinary user, may not read it (root could):
            // read in a process with that user's rights.
            write_bytes(path, kWorkedExample);
            QCOMPARE(::chown(QFile::encodeName(path).constData(), unprivileged_uid(), unprivileged_gid()), 0);
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            // A temporary folder is closed to other users. Without leave to pass through it, the
            // other user would be refused at the folder, with the same words, and the file's own
            // permissions would go untested.
            QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ExeOwner | QFileDevice::ExeOther));
        }
        // Both ways of reading fail with the message, and neither gives
        // anything of the file.
        const auto attempt = [&] {
            // Gathers what happened into one text, since the call may run in another process,
            // where a failed check would not reach this test. Whatever goes beyond the expected
            // message is appended, so the one comparison below covers both ways of reading.
            QString outcome = QStringLiteral("no error");
            bool called = false;
            try {
                zelta::read_playlist_file(QFile::encodeName(path), [&](int) { called = true; },
                                          [&](TTextItem&&) { called = true; });
            } catch (const zelta::EFileReadError& e) {
                outcome = QString::fromStdString(e.message());
            }
            Playlist p = worked_example();
            try {
                zelta::read_playlist_file(QFile::encodeName(path), p);
                outcome += QStringLiteral(", no error reading into a playlist");
            } catch (const zelta::EFileReadError&) {
            }
            if (called)
                outcome += QStringLiteral(", entries given");
            if (p.count() != 2)
                outcome += QStringLiteral(", playlist changed");
            return outcome;
        };
        const QString outcome = name == "locked.zvl" ? run_unprivileged(attempt) : attempt();
        QCOMPARE(outcome, "Unable to read " + path + ": " + reason);
    }

    // A line of any length is held as about one cut value, however it
    // comes in pieces.
    void long_line_held_cut()
    {
        zelta::PlaylistReader reader;
        reader.read("[info]\r\nicount=1\r\n[TxItem(0x0)]\r\nText=");
        const std::string piece(64 * 1024, 'a');
        std::size_t most = 0;
        // 160 pieces of 64 KiB make one line of 10 MiB. held_bytes() is taken after each piece,
        // since what counts is the most ever held and not what is left at the end.
        for (int i = 0; i < 160; ++i) { // 10 MiB
            reader.read(piece);
            most = std::max(most, reader.held_bytes());
        }
        // Beyond the cut, so this z must not turn up in the text; finish() then ends the line,
        // which has no line break.
        reader.read("z");
        QVERIFY2(most <= IniFile::kMaxTextLength + 512, qPrintable(QString::number(most)));
        const Playlist p = reader.finish();
        QCOMPARE(p.count(), 1);
        QCOMPARE(p.item_at(0).text, std::string(IniFile::kMaxTextLength, 'a'));
    }

    // Hostile long lines read as the indexed IniFile reads them, in pieces
    // of any size.
    void long_lines_data()
    {
        QTest::addColumn<std::string>("line");
        const std::string x(5000, 'x'), b(5000, ' ');
        QTest::newRow("long value") << "Text=" + x + "y";
        QTest::newRow("long quoted value") << "Text=\"" + x + "\"";
        QTest::newRow("quoted, blanks after") << "Text='" + x + "'" + b;
        QTest::newRow("blanks inside value") << "Text=" + x.substr(0, 2040) + b + "y" + b;
        QTest::newRow("quote just past the cut") << "Text=\"" + x.substr(0, 2047) + "\"";
        QTest::newRow("blanks before key") << b + "Mode=3";
        QTest::newRow("blanks before =") << "Mode" + b + "= 4";
        QTest::newRow("blanks after =") << "Speed=" + b + "2";
        QTest::newRow("long unknown key") << x + "=1\r\nMode=5";
        QTest::newRow("long comment") << ";" + x + "\r\nMode=5";
        QTest::newRow("blanks in section name") << "[" + b + "TxItem(0x1)" + b + "]\r\nMode=6";
        QTest::newRow("long section name") << "[" + x + "]\r\nMode=6";
        QTest::newRow("junk after section") << "[TxItem(0x1)]" + x + "\r\nMode=6";
        QTest::newRow("unclosed section") << "[" + x + "=1\r\nMode=6";
        QTest::newRow("CR line ends") << "Mode=2\rSpeed=0\r" + std::string(20000, '\r') + "Blink=1";
    }
    void long_lines()
    {
        QFETCH(std::string, line);
        // Both heads leave [TxItem(0x0)] open, so a key line without a section of its own belongs
        // to entry 0. The second puts a byte-order mark and 5000 blanks in front of [info], which
        // has to be found all the same.
        for (const std::string& head : {std::string("[info]\r\nicount=2\r\n[TxItem(0x0)]\r\n"),
                                        std::string("\xEF\xBB\xBF") + std::string(5000, ' ')
                                            + "[info]\r\nicount=2\r\n[TxItem(0x0)]\r\n"}) {
            const std::string file = head + line;
            // The indexed IniFile says what is right; no expected values are written down. The
            // defaults given below are those of the reader (empty text, mode 0, speed 1, no
            // blink). The row with CR line ends gives "/201" for entry 0: no text, mode 2, speed
            // 0, blink on.
            const IniFile ini(file);
            for (int i = 0; i < 2; ++i) {
                const std::string s = zelta::playlist_section_name(i);
                const std::string want = ini.read_string(s, "Text", "") + "/" + std::to_string(ini.read_integer(s, "Mode", 0))
                    + std::to_string(ini.read_integer(s, "Speed", 1)) + std::to_string(ini.read_bool(s, "Blink", false));
                for (std::size_t size : {std::size_t(1), std::size_t(7), std::size_t(4096), file.size()}) {
                    zelta::PlaylistReader reader;
                    for (std::size_t at = 0; at < file.size(); at += size)
                        reader.read(std::string_view(file).substr(at, size));
                    const Playlist p = reader.finish();
                    QCOMPARE(p.count(), 2);
                    const TTextItem& e = p.item_at(i);
                    QCOMPARE(e.text + "/" + std::to_string(e.mode) + std::to_string(e.speed) + std::to_string(e.blink), want);
                }
            }
        }
    }

    // A save that fails half-way leaves the old file as it was.
    void failed_save_keeps_old_file()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("keep.zvl");
        write_bytes(path, kWorkedExample);
        Playlist big;
        for (int i = 0; i < 2000; ++i)
            big.append(make_entry(0, std::string(100, 'x'), 0, 0, false));

        // The disk fills up: writes beyond 4 KiB fail (also for root).
        struct rlimit old_limit;
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        // A write beyond the limit raises SIGXFSZ, which would end the process. With the signal
        // ignored the write fails with "File too large" instead, and the save can report it.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = old_limit;
        // Only the soft limit goes down, since an ordinary user cannot raise the hard one again.
        limit.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        QString message;
        try {
            zelta::write_playlist_file(QFile::encodeName(path), big);
        } catch (const zelta::EIniFileException& e) {
            message = QString::fromStdString(e.message());
        }
        // Put back before the checks: a failed one leaves the slot, and later slots would then run
        // with the 4 KiB limit.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);

        QCOMPARE(message, "Unable to write to " + QFileInfo(path).absoluteFilePath() + "\nFile too large");
        QCOMPARE(read_bytes(path), kWorkedExample);
        // Hidden files are listed too, so that a half-written temporary file would show.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.zvl"});
    }

    // The message names the file and, on a second line, the reason.
    void failed_save_cases()
    {
        QTemporaryDir dir;
        write_bytes(dir.filePath("plain"), "not a folder");
        QVERIFY(QDir(dir.path()).mkdir("folder.zvl"));
        QFile huge(dir.filePath("huge.zvl"));
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(zelta::ini::kMaxFileBytes) + 1));
        const std::pair<QString, QString> cases[] = {
            {"missing/a.zvl", "No such file or directory"}, {"plain/a.zvl", "Not a directory"},
            {"folder.zvl", "Is a directory"}, {"huge.zvl", "File too large"}};
        for (const auto& [name, reason] : cases) {
            const QString path = dir.filePath(name);
            try {
                zelta::write_playlist_file(QFile::encodeName(path), worked_example());
                QFAIL(qPrintable("no error for " + path));
            } catch (const zelta::EIniFileException& e) {
                QCOMPARE(QString::fromStdString(e.message()), "Unable to write to " + path + "\n" + reason);
            }
        }
        // None of the failed saves may leave a trace: the missing folder is not made, and nothing
        // already there is replaced or cut short.
        QCOMPARE(read_bytes(dir.filePath("plain")), std::string("not a folder"));
        QVERIFY(QFileInfo(dir.filePath("folder.zvl")).isDir());
        QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
        QCOMPARE(QFileInfo(dir.filePath("huge.zvl")).size(), qint64(zelta::ini::kMaxFileBytes) + 1);
    }

    // A read-only file in a folder that its owner, an ordinary user, may
    // not write to: saving there fails and leaves the file as it was (a
    // file that the user may write is saved in place, see test_safesave).
    // Saved in a process with that user's rights, since root writes anyway.
    void failed_save_read_only_folder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("locked");
        QVERIFY(QDir(dir.path()).mkdir("locked"));
        const QString path = folder + "/keep.zvl";
        write_bytes(path, kWorkedExample);
        for (const QString& name : {folder, path})
            QCOMPARE(::chown(QFile::encodeName(name).constData(), unprivileged_uid(), unprivileged_gid()), 0);
        // Lets the other user through to the locked folder; otherwise the save would be refused
        // here already, with the same reason.
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                      | QFileDevice::ExeOwner | QFileDevice::ExeOther));
        // Without write permission on the file there is no writing in place, and without it on the
        // folder no file can be made or renamed in it: both ways of saving are closed.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString outcome = run_unprivileged([&] {
            try {
                zelta::write_playlist_file(QFile::encodeName(path), Playlist());
            } catch (const zelta::EIniFileException& e) {
                return QString::fromStdString(e.message());
            }
            return QStringLiteral("no error");
        });
        // Opened again before the checks, so that the temporary folder can be deleted at the end
        // even if one of them fails.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(outcome, "Unable to write to " + path + "\nPermission denied");
        QCOMPARE(read_bytes(path), kWorkedExample);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.zvl"});
    }

    // Root saving another user's file leaves it theirs.
    void save_keeps_owner()
    {
        if (geteuid() != 0)
            QSKIP("only root gives a file to another user");
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("theirs.zvl"));
        write_bytes(dir.filePath("theirs.zvl"), kWorkedExample);
        QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
        zelta::write_playlist_file(path, Playlist());
        struct stat st;
        QCOMPARE(::stat(path.constData(), &st), 0);
        QCOMPARE(int(st.st_uid), 65534);
        QCOMPARE(int(st.st_gid), 65534);
        // Proves that the save took place; an untouched file would keep its owner too.
        QVERIFY(read_bytes(dir.filePath("theirs.zvl")).find("icount=0\r\n") != std::string::npos);
    }

    // A file with another hard link keeps it: both names show the save.
    void save_keeps_hard_link()
    {
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath("week.zvl"));
        write_bytes(dir.filePath("week.zvl"), "; mine\r\n" + kWorkedExample);
        QVERIFY(::link(path.constData(), QFile::encodeName(dir.filePath("shared.zvl")).constData()) == 0);
        // Renaming a new file over the old one would give week.zvl the new contents and leave
        // shared.zvl with the old ones; the bytes have to go into the existing file.
        zelta::write_playlist_file(path, playlist({make_entry(1, "a", 1, 1, false)}));
        const std::string saved = read_bytes(dir.filePath("week.zvl"));
        QVERIFY(saved.starts_with("; mine\r\n[info]\r\nsig=ZELTA control playlist\r\nicount=1\r\n"));
        QCOMPARE(read_bytes(dir.filePath("shared.zvl")), saved);
        struct stat st;
        QCOMPARE(::stat(path.constData(), &st), 0);
        QCOMPARE(int(st.st_nlink), 2);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"shared.zvl", "week.zvl"}));
    }

    // Saving through a symbolic link writes the file that it points to, in
    // its own folder, and keeps the link.
    void save_through_symbolic_link()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        const QString target = dir.filePath("real/week.zvl");
        const QString link = dir.filePath("link.zvl");
        write_bytes(target, "; mine\r\n" + kWorkedExample);
        // A relative target counts from the folder of the link and not from the current one, so
        // the save has to resolve it the same way.
        QCOMPARE(::symlink("real/week.zvl", QFile::encodeName(link).constData()), 0);
        QVERIFY_THROWS_NO_EXCEPTION(
            zelta::write_playlist_file(QFile::encodeName(link), playlist({make_entry(1, "a", 1, 1, false)})));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QVERIFY(read_bytes(target).starts_with("; mine\r\n[info]\r\nsig=ZELTA control playlist\r\nicount=1\r\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"link.zvl"});
        QCOMPARE(QDir(dir.filePath("real")).entryList(QDir::Files | QDir::Hidden), QStringList{"week.zvl"});
    }

    void save_keeps_permissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("perm.zvl");
        write_bytes(path, "");
        // An unusual set, 0604, that a newly created file would hardly get by itself, so a match
        // means that it was carried over.
        const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(path, perms));
        zelta::write_playlist_file(QFile::encodeName(path), worked_example());
        QCOMPARE(read_bytes(path), kWorkedExample + "Inverse=1\r\n");
        // QFile also reports the rights of the current user, in the bits 0x0F00, which depend on
        // who runs the test; the mask drops them.
        QCOMPARE(QFile::permissions(path) & 0xF0FF, perms); // owner, group, other
    }
};

QTEST_GUILESS_MAIN(TestPlaylistFile)
#include "test_playlistfile.moc"
