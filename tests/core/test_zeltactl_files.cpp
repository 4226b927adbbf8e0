// zeltactl show / save, run as a process.
#include "files/playlistfile.h"

#include "entries.h"
#include "filebytes.h"
#include "workedexample.h"
#include "zeltactl_run.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

// Runs zeltactl as a child process and compares its exit status, its two output streams and the
// files it writes with expected values, mainly for show and save. The tests share one temporary
// folder: initTestCase puts two oversized files there for errors(), and tests may reuse each
// other's file names. Rows may hold %D for that folder, which the test function replaces with the
// real path. kWorkedJson is the JSON form of kWorkedExample and serves both ways: show --json must
// print it, and save is fed it.
const QByteArray kWorkedJson =
    "{\n"
    "  \"entries\": [\n"
    "    {\"text\": \"Welcome\", \"mode\": 1, \"inverse\": false, \"speed\": 1, \"duration\": 0, \"blink\": false},\n"
    "    {\"text\": \"Open daily 9-18\", \"mode\": 4, \"inverse\": false, \"speed\": 2, \"duration\": 2, \"blink\": true}\n"
    "  ]\n"
    "}\n";

} // namespace

// Qt Test calls initTestCase first, then the other slots in the order of declaration, each once
// for every row that its _data function adds.
class TestZeltactlFiles : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

private slots:
    // Sparse files over the limits: they cost no disk.
    void initTestCase()
    {
        // 0x80000000 is 2147483648, one more than the largest signed 32-bit number. 2200000000
        // lies 25000000 above the limit for JSON input that the row "json too large" quotes.
        for (const auto& [name, size] : {std::pair<const char*, qint64>{"huge.zvl", 0x80000000LL},
                                         std::pair<const char*, qint64>{"huge.json", 2'200'000'000LL}}) {
            QFile f(path(name));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(size));
        }
    }

    void help_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("start");
        // Just the start is compared, so the rest of a help text may change. The row with x shows
        // that -h wins over a FILE argument.
        QTest::newRow("tool") << QStringList{"--help"} << QByteArray("Usage: zeltactl COMMAND");
        QTest::newRow("show") << QStringList{"show", "--help"} << QByteArray("Usage: zeltactl show FILE [--json]\n");
        QTest::newRow("show -h") << QStringList{"show", "x", "-h"} << QByteArray("Usage: zeltactl show");
        QTest::newRow("save") << QStringList{"save", "--help"} << QByteArray("Usage: zeltactl save FILE --json IN\n");
    }
    void help()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, start);
        const auto r = run_zeltactl(args);
        QCOMPARE(r.exit_code, 0);
        QVERIFY2(r.out.startsWith(start), r.out.constData());
        QCOMPARE(r.err, QByteArray());
    }

    void show_table()
    {
        write_bytes(path("week.zvl"), kWorkedExample);
        const auto r = run_zeltactl({"show", path("week.zvl")});
        QCOMPARE(r.exit_code, 0);
        // Rows count from 1. Speed 1 is shown as medium and 2 as fast, duration 0 as long and 2 as
        // short. The speed column is as wide as its longest cell, here six characters.
        QCOMPARE(r.out, QByteArray("#  mode  inverse  speed   duration  blink  text\n"
                                   "1  1     no       medium  long      no     Welcome\n"
                                   "2  4     no       fast    short     yes    Open daily 9-18\n"));
        QCOMPARE(r.err, QByteArray());
    }

    // Values outside the ranges, control bytes and code-page letters.
    void show_table_odd_values()
    {
        // icount=2 sets the number of entries, yet the section for index 0 is absent, so row 1
        // shows what the reader falls back on: mode 0, medium speed and duration, no text. In row
        // 2, speed 7 has no name and appears as ?(7), and Blink=5 counts as yes.
        write_bytes(path("odd.zvl"), "[info]\r\nicount=2\r\n[TxItem(0x1)]\r\nText=a\x01\x7F\x8A\xE8\r\n"
                                     "Mode=-3\r\nSpeed=7\r\nDuration=-1\r\nBlink=5\r\n");
        const auto r = run_zeltactl({"show", path("odd.zvl")});
        QCOMPARE(r.exit_code, 0);
        // Control bytes come out as a backslash, x and two hex digits, while 0x8A and 0xE8 are
        // converted from Windows-1250 to Š and č. An empty text leaves no trailing blanks.
        QCOMPARE(QString::fromUtf8(r.out),
                 QString::fromUtf8("#  mode  inverse  speed   duration  blink  text\n"
                                   "1  0     no       medium  medium    no\n"
                                   "2  -3    no       ?(7)    ?(-1)     yes    a\\x01\\x7fŠč\n"));
    }

    void show_json()
    {
        write_bytes(path("week.zvl"), kWorkedExample);
        const auto r = run_zeltactl({"show", "--json", path("week.zvl")});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, kWorkedJson);
        write_bytes(path("none.zvl"), "");
        QCOMPARE(run_zeltactl({"show", path("none.zvl"), "--json"}).out, QByteArray("{\n  \"entries\": []\n}\n"));
    }

    // show --json of a file, fed to save, gives a file that reads back the same.
    void round_trip_every_byte()
    {
        std::string all = "A";
        // CR and LF end a line of the playlist file, so a text holding them could not come back
        // unchanged. That leaves 254 byte values between the two letters.
        for (int b = 0; b < 256; ++b)
            if (b != '\r' && b != '\n')
                all.push_back(char(b));
        all += "Z";
        Playlist p;
        const int values[][4] = {{0, 0, 0, 0}, {6, 2, 2, 1}, {-5, -1, 127, 0}, {2147483647, -128, 1, 1}};
        // The low three bits of the mode choose where the text starts, also for a negative mode: 6
        // gives offset 180, -5 & 7 is 3 and gives 90, 2147483647 & 7 is 7 and gives 210, all
        // inside the 256 bytes.
        for (const auto& v : values)
            p.append(make_entry(v[0], all.substr(size_t(v[0] & 7) * 30), v[1], v[2], v[3] != 0));
        p.item_at(0).text = "";
        zelta::write_playlist_file(QFile::encodeName(path("all.zvl")), p);

        const auto shown = run_zeltactl({"show", path("all.zvl"), "--json"});
        QCOMPARE(shown.exit_code, 0);
        const auto saved = run_zeltactl({"save", path("copy.zvl"), "--json", "-", "--quiet"}, shown.out);
        QCOMPARE(saved.err, QByteArray());
        QCOMPARE(saved.exit_code, 0);
        // Equal bytes alone would not show a loss that happened while all.zvl was written, so the
        // copy is also read back and compared with the values above.
        QCOMPARE(read_bytes(path("copy.zvl")), read_bytes(path("all.zvl")));

        Playlist back;
        QVERIFY(zelta::read_playlist_file(QFile::encodeName(path("copy.zvl")), back));
        QCOMPARE(back.count(), 4);
        QCOMPARE(back.item_at(1).text, all.substr(6 * 30));
        QCOMPARE(back.item_at(3).mode, 2147483647);
        QCOMPARE(int(back.item_at(3).speed), -128);
        QCOMPARE(run_zeltactl({"show", path("copy.zvl"), "--json"}).out, shown.out);

        write_bytes(path("all.json"), std::string(shown.out.constData(), size_t(shown.out.size())));
        QCOMPARE(run_zeltactl({"save", "--json=" + path("all.json"), path("copy2.zvl")}).exit_code, 0);
        QCOMPARE(read_bytes(path("copy2.zvl")), read_bytes(path("all.zvl")));
    }

    void save_defaults_and_inverse()
    {
        // An entry may leave out all its keys: {} is saved as an empty text with zeros. These
        // differ from the fallbacks for a section absent from a file, which are medium speed and
        // duration; 0 is displayed as slow and long.
        const auto r = run_zeltactl({"save", path("d.zvl"), "--json", "-"},
                                    R"({"entries": [{}, {"text": "Žluť", "inverse": true, "speed": 2}]})");
        QCOMPARE(r.exit_code, 0);
        // Ž becomes 0x8E and ť becomes 0x9D, one Windows-1250 byte each. The Inverse line is
        // written for the inverse entry and left out for the other.
        QCOMPARE(read_bytes(path("d.zvl")),
                 std::string("[info]\r\nsig=ZELTA control playlist\r\nicount=2\r\n"
                             "[TxItem(0x0)]\r\nText=\r\nMode=0\r\nSpeed=0\r\nDuration=0\r\nBlink=0\r\n"
                             "[TxItem(0x1)]\r\nText=\x8Elu\x9D\r\nMode=0\r\nSpeed=2\r\nDuration=0\r\nBlink=0\r\n"
                             "Inverse=1\r\n"));
        QVERIFY(run_zeltactl({"show", path("d.zvl"), "--json"}).out.contains(
            "{\"text\": \"Žluť\", \"mode\": 0, \"inverse\": true, \"speed\": 2"));
        QCOMPARE(run_zeltactl({"show", path("d.zvl")}).out,
                 QString::fromUtf8("#  mode  inverse  speed  duration  blink  text\n"
                                   "1  0     no       slow   long      no\n"
                                   "2  0     yes      fast   long      no     Žluť\n")
                     .toUtf8());
    }

    void save_updates_existing_file()
    {
        write_bytes(path("u.zvl"), "; mine\r\n" + kWorkedExample + "[extra]\r\nkey=value\r\n");
        const auto r = run_zeltactl({"save", path("u.zvl"), "--json", "-"},
                                    R"({"entries": [{"text": "Only", "mode": 2}]})");
        QCOMPARE(r.exit_code, 0);
        // Saving over a file is an update: the remark and [extra] stay. icount drops from 2 to 1,
        // but section 0x1 remains with its old values, so the count has to tell how many entries
        // there are. Speed falls from 1 to 0 because a key missing in the JSON means its default,
        // not the value already in the file.
        QCOMPARE(read_bytes(path("u.zvl")),
                 "; mine\r\n[info]\r\nsig=ZELTA control playlist\r\nicount=1\r\n"
                 "[TxItem(0x0)]\r\nText=Only\r\nMode=2\r\nSpeed=0\r\nDuration=0\r\nBlink=0\r\n"
                 "[TxItem(0x1)]\r\nText=Open daily 9-18\r\nMode=4\r\nSpeed=2\r\nDuration=2\r\nBlink=1\r\n"
                 "[extra]\r\nkey=value\r\n");
    }

    // Every failure: the exit status and one line on standard error.
    void errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QString>("message"); // %D: the temporary folder

        const auto save = [](const char* name, const QByteArray& json, const char* message) {
            QTest::newRow(name) << QStringList{"save", "%D/out.zvl", "--json", "-"} << json << 1
                                << QString::fromUtf8(message);
        };
        // Status 2 stands for a mistake in the command line, and its message ends with a pointer
        // to the help. Status 1 means that the command was understood but its work failed. Files
        // such as x, a and b need not exist.
        QTest::newRow("show without file") << QStringList{"show"} << QByteArray() << 2
                                           << "zeltactl: show: missing FILE (see 'zeltactl show --help')";
        QTest::newRow("show unknown option") << QStringList{"show", "x", "--csv"} << QByteArray() << 2
                                             << "zeltactl: show: unknown option '--csv' (see 'zeltactl show --help')";
        QTest::newRow("show two files") << QStringList{"show", "a", "b"} << QByteArray() << 2
                                        << "zeltactl: show: unexpected argument 'b' (see 'zeltactl show --help')";
        QTest::newRow("show missing file") << QStringList{"show", "%D/nope.zvl"} << QByteArray() << 1
                                           << "zeltactl: show: no such file: %D/nope.zvl";
        QTest::newRow("show folder") << QStringList{"show", "%D", "--json"} << QByteArray() << 1
                                     << "zeltactl: show: Unable to read %D: Is a directory";
        QTest::newRow("save without json") << QStringList{"save", "a.zvl"} << QByteArray() << 2
                                           << "zeltactl: save: missing --json IN (see 'zeltactl save --help')";
        QTest::newRow("save without file") << QStringList{"save", "--json", "-"} << QByteArray() << 2
                                           << "zeltactl: save: missing FILE (see 'zeltactl save --help')";
        QTest::newRow("save json without value")
            << QStringList{"save", "a.zvl", "--json"} << QByteArray() << 2
            << "zeltactl: save: --json needs a value (a file or -) (see 'zeltactl save --help')";
        QTest::newRow("save missing input") << QStringList{"save", "%D/out.zvl", "--json", "%D/in.json"}
                                            << QByteArray() << 1
                                            << "zeltactl: save: cannot read %D/in.json: No such file or directory";
        QTest::newRow("save into a folder") << QStringList{"save", "%D", "--json", "-"}
                                            << QByteArray(R"({"entries": []})") << 1
                                            << "zeltactl: save: Unable to write to %D: Is a directory";
        QTest::newRow("save into a missing folder")
            << QStringList{"save", "%D/none/out.zvl", "--json", "-"} << QByteArray(R"({"entries": []})") << 1
            << "zeltactl: save: Unable to write to %D/none/out.zvl: No such file or directory";
        // The new list is empty, so the refusal comes from the 2147483648 bytes already there:
        // save builds on the old content, as save_updates_existing_file shows.
        QTest::newRow("save into a file too large")
            << QStringList{"save", "%D/huge.zvl", "--json", "-"} << QByteArray(R"({"entries": []})") << 1
            << "zeltactl: save: Unable to write to %D/huge.zvl: File too large";
        QTest::newRow("show a file too large") << QStringList{"show", "%D/huge.zvl"} << QByteArray() << 1
                                               << "zeltactl: show: Unable to read %D/huge.zvl: File too large";
        // On Linux this file can be opened, but a read at offset 0 fails because no memory is
        // mapped there, so the error comes from reading, not opening.
        QTest::newRow("show a read error") << QStringList{"show", "/proc/self/mem"} << QByteArray() << 1
                                           << "zeltactl: show: Unable to read /proc/self/mem: Input/output error";
        // This input has no end, so save has to stop reading by itself and report the NUL byte at
        // the start.
        QTest::newRow("json endless zeros") << QStringList{"save", "%D/out.zvl", "--json", "/dev/zero"}
                                            << QByteArray() << 1
                                            << "zeltactl: save: /dev/zero: line 1, column 2: illegal value";
        // 2175000000 bytes for 1000000 entries allow 2175 bytes an entry. The message quotes both
        // numbers, so changing them in the program means changing this row.
        QTest::newRow("json too large")
            << QStringList{"save", "%D/out.zvl", "--json", "%D/huge.json"} << QByteArray() << 1
            << "zeltactl: save: %D/huge.json: larger than 2175000000 bytes, more than 1000000 entries need";
        save("malformed", "{\"entries\": [\n  {\"mode\": 1,, }\n]}",
             "zeltactl: save: standard input: line 2, column 15: unterminated object");
        save("empty input", "", "zeltactl: save: standard input: line 1, column 1: illegal value");
        save("not an object", "[]", "zeltactl: save: standard input: expected an object {\"entries\": [...]}");
        save("entries not an array", R"({"entries": {}})",
             "zeltactl: save: standard input: expected an object {\"entries\": [...]}");
        save("other top key", R"({"entries": [], "x": 1})",
             "zeltactl: save: standard input: unknown key \"x\" (expected an object {\"entries\": [...]})");
        // Entries in these messages count from 0, unlike the rows of the table: in [{}, 3] the
        // number 3 is entry 1.
        save("entry not an object", R"({"entries": [{}, 3]})",
             "zeltactl: save: standard input: entry 1 is not an object");
        save("text not a string", R"({"entries": [{"text": 5}]})",
             "zeltactl: save: standard input: entry 0: \"text\" must be a string");
        save("mode a string", R"({"entries": [{"mode": "1"}]})",
             "zeltactl: save: standard input: entry 0: \"mode\" must be an integer from -2147483648 to 2147483647");
        save("mode too big", R"({"entries": [{"mode": 2147483648}]})",
             "zeltactl: save: standard input: entry 0: \"mode\" must be an integer from -2147483648 to 2147483647");
        save("speed fraction", R"({"entries": [{"speed": 1.5}]})",
             "zeltactl: save: standard input: entry 0: \"speed\" must be an integer from -128 to 127");
        save("duration too big", R"({"entries": [{}, {}, {"duration": 128}]})",
             "zeltactl: save: standard input: entry 2: \"duration\" must be an integer from -128 to 127");
        save("blink a number", R"({"entries": [{"blink": 1}]})",
             "zeltactl: save: standard input: entry 0: \"blink\" must be true or false");
        // null is not the same as an absent key: leaving inverse out gives false, writing null is
        // an error.
        save("inverse null", R"({"entries": [{"inverse": null}]})",
             "zeltactl: save: standard input: entry 0: \"inverse\" must be true or false");
        save("unknown key", R"({"entries": [{"speeed": 1}]})",
             "zeltactl: save: standard input: entry 0: unknown key \"speeed\"");
        // E2 86 92 is the UTF-8 form of U+2192, an arrow that has no byte in Windows-1250. A raw
        // string would not expand the escapes.
        save("outside code page", "{\"entries\": [{\"text\": \"a\xE2\x86\x92\"}]}",
             "zeltactl: save: standard input: entry 0: \"text\" has a character outside the code page (Windows-1250): U+2192");
    }
    void errors()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, exit_code);
        QFETCH(QString, message);
        // The rows share the folder, so a file left by one row would make the last check fail in
        // the next.
        QDir(dir.path()).remove("out.zvl");
        for (QString& a : args)
            a.replace("%D", dir.path());
        const auto r = run_zeltactl(args, input);
        QCOMPARE(r.exit_code, exit_code);
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(QString::fromUtf8(r.err), message.replace("%D", dir.path()) + "\n");
        QVERIFY(!QFileInfo::exists(dir.filePath("out.zvl")));
    }

    // Output that cannot be written is a failure, with its reason.
    void output_failure_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("command");
        QTest::newRow("show") << QStringList{"show", "%D/week.zvl"} << QByteArray("show");
        // 5000 entries at about 130 bytes a line make some 650000 bytes, more than an output
        // buffer usually holds, so the write can fail before the final flush.
        QTest::newRow("show --json, large") << QStringList{"show", "--json", "%D/large.zvl"} << QByteArray("show");
        QTest::newRow("encode") << QStringList{"encode", "%D/week.zvl"} << QByteArray("encode");
        QTest::newRow("help") << QStringList{"--help"} << QByteArray("help");
        QTest::newRow("save --help") << QStringList{"save", "--help"} << QByteArray("save");
        QTest::newRow("version") << QStringList{"--version"} << QByteArray("version");
        // Findings are no failure of their own: the lost output is.
        QTest::newRow("check with findings") << QStringList{"check", "%D/cut.zvl"} << QByteArray("check");
    }
    void output_failure()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, command);
        write_bytes(path("week.zvl"), kWorkedExample);
        // Both files are made on the first row and kept for the later ones. The 20 characters of
        // cut.zvl exceed the 16 that mode 3 shows, so check has a finding, and the status must
        // still be 1, not the 3 that findings give.
        if (!QFileInfo::exists(path("large.zvl"))) {
            Playlist p;
            for (int i = 0; i < 5000; ++i)
                p.append(TTextItem{0, std::string(40, 'x'), false, 0, 0, false});
            zelta::write_playlist_file(QFile::encodeName(path("large.zvl")), p);
            zelta::write_playlist_file(QFile::encodeName(path("cut.zvl")),
                                       Playlist({TTextItem{3, std::string(20, 'x'), false, 0, 0, false}}));
        }
        for (QString& a : args)
            a.replace("%D", dir.path());
        // On Linux a write to /dev/full fails as if the disk were full. Standard error is still
        // captured and carries the message.
        const auto r = run_zeltactl(args, {}, "/dev/full");
        QCOMPARE(r.exit_code, 1);
        QCOMPARE(r.err, "zeltactl: " + command + ": cannot write to standard output: No space left on device\n");
    }

    // A name that is no UTF-8 names its own file, in save and show alike.
    void name_that_is_no_utf8()
    {
        QProcess sh;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("D", dir.path());
        sh.setProcessEnvironment(env);
        // The shell builds the name because a QString argument cannot carry the lone byte: octal
        // 351 is 0xE9, which is not valid UTF-8 before a dot. As && joins the steps, exit code 0
        // means that save and show both succeeded. ZELTACTL must be set in the environment.
        sh.start("/bin/sh", {"-c", "n=$(printf '%s/a\\351.zvl' \"$D\") && \"$ZELTACTL\" save \"$n\" --json - "
                                   "&& \"$ZELTACTL\" show \"$n\""});
        QVERIFY(sh.waitForStarted());
        sh.write(kWorkedJson);
        // save reads its JSON up to the end of input and would go on waiting without this.
        sh.closeWriteChannel();
        QVERIFY(sh.waitForFinished());
        QCOMPARE(sh.readAllStandardError(), QByteArray());
        QCOMPARE(sh.exitCode(), 0);
        QVERIFY(sh.readAllStandardOutput().contains("Open daily 9-18"));
        const QByteArray name = QFile::encodeName(dir.path()) + "/a\xE9.zvl";
        std::string content;
        if (FILE* file = std::fopen(name.constData(), "rb")) {
            char buf[4096];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, file)) > 0;)
                content.append(buf, n);
            std::fclose(file);
        }
        QCOMPARE(content, kWorkedExample);
        QCOMPARE(std::remove(name.constData()), 0);
        // U+FFFD is what decoding puts in place of the bad byte, so a file of that name would mean
        // the name had been decoded on the way.
        QVERIFY(!QFileInfo::exists(dir.filePath(QString::fromUtf8("a\uFFFD.zvl")))); // no second file
    }
};

QTEST_GUILESS_MAIN(TestZeltactlFiles)
#include "test_zeltactl_files.moc"
