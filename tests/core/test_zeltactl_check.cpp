// zeltactl check, and the same findings as warnings of encode and save.
#include "link/stream.h"

#include "filebytes.h"
#include "linkfixtures.h"
#include "workedexample.h"
#include "zeltactl_run.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The README's row in mode 3, after a clean one.
const std::string kReadmeFile =
    "[info]\r\nsig=ZELTA control playlist\r\nicount=2\r\n"
    "[TxItem(0x0)]\r\nText=Welcome\r\nMode=1\r\nSpeed=1\r\nDuration=0\r\nBlink=0\r\n"
    "[TxItem(0x1)]\r\nText=Dnes zav\xF8" "eno \x96 Closed today\r\nMode=3\r\nSpeed=0\r\nDuration=2\r\nBlink=0\r\n";

// In code page 1250 "ř" is byte 0xF8 and the dash 0x96; without the top bit they are 0x78, an "x",
// and 0x16, a control byte. The text has 27 characters, of which 16 fit. Rows count from 1.
const char kReadmeText[] = "row 2: Only 16 of 27 characters are shown in this mode: \"Dnes zavřeno – C\".\n"
                           "row 2: \"ř\" arrives as \"x\"; \"–\" arrives as control byte 0x16.\n";

// Entries count from 0 here, so entry 1 is row 2 of the text form; 27 - 16 leaves 11 dropped, and
// byte 248 less the top bit, 128, arrives as 120.
const char kReadmeJson[] =
    "{\n"
    "  \"findings\": [\n"
    "    {\"entry\": 1, \"kind\": \"cut\", \"length\": 27, \"dropped\": 11, \"kept\": \"Dnes zavřeno – C\", "
    "\"message\": \"Only 16 of 27 characters are shown in this mode: \\\"Dnes zavřeno – C\\\".\"},\n"
    "    {\"entry\": 1, \"kind\": \"seven_bit\", \"characters\": [{\"character\": \"ř\", \"byte\": 248, \"arrives\": 120}, "
    "{\"character\": \"–\", \"byte\": 150, \"arrives\": 22}], "
    "\"message\": \"\\\"ř\\\" arrives as \\\"x\\\"; \\\"–\\\" arrives as control byte 0x16.\"}\n"
    "  ]\n"
    "}\n";

// A text in quotes, which a file gives back without them.
const QByteArray kQuotedJson = "{\"entries\": [{\"text\": \"\\\"Hi\\\"\"}]}";

} // namespace

// Runs zeltactl on files that initTestCase() writes once; the tests share them and just read them,
// saving under names of their own (s.zvl, q.zvl).
class TestZeltactlCheck : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const char* name) { return dir.filePath(QString::fromLatin1(name)); }

private slots:
    void initTestCase()
    {
        // Without ZELTACTL in the environment this check fails, and Qt Test then runs none of the
        // test functions.
        QVERIFY(!qEnvironmentVariable("ZELTACTL").isEmpty());
        write_bytes(path("readme.zvl"), kReadmeFile);
        write_bytes(path("clean.zvl"), kWorkedExample);
        // The worked example's header is replaced by one that asks for 1000001 entries while the
        // sections stay the same, so the count alone has to cause the refusal.
        write_bytes(path("many.zvl"), "[info]\r\nicount=1000001\r\n" + kWorkedExample.substr(kWorkedExample.find("[TxItem")));
        // 0x1FFFFFFFF needs 33 bits; cut to 32 it would be 0xFFFFFFFF, which is -1 as a signed
        // int, so the size has to be judged before any narrowing.
        write_bytes(path("huge_count.zvl"), "[info]\r\nicount=0x1FFFFFFFF\r\n");
    }

    // Output, exit status and standard error of each way in.
    void check_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err"); // %D: the temporary folder
        // The status tells the outcomes apart: 0 for no findings, 1 for input that cannot be read,
        // 2 for a wrong command line, 3 for findings, which go to standard output and leave
        // standard error empty.
        QTest::newRow("findings") << QStringList{"check", "%D/readme.zvl"} << QByteArray() << 3
                                  << QByteArray(kReadmeText) << QByteArray();
        QTest::newRow("findings, JSON") << QStringList{"check", "--format", "json", "%D/readme.zvl"} << QByteArray()
                                        << 3 << QByteArray(kReadmeJson) << QByteArray();
        // "Closed" has 6 characters and fits mode 4, so the findings are again those of entry 1
        // and the output equals that for the file.
        QTest::newRow("JSON in, --format=json")
            << QStringList{"check", "--json", "-", "--format=json"}
            << QByteArray(R"({"entries": [{"text": "Closed", "mode": 4}, {"text": "Dnes zavřeno – Closed today", "mode": 3}]})")
            << 3 << QByteArray(kReadmeJson) << QByteArray();
        QTest::newRow("clean") << QStringList{"check", "%D/clean.zvl"} << QByteArray() << 0 << QByteArray()
                               << QByteArray();
        // JSON output is a whole object even without findings, whereas the text form prints
        // nothing.
        QTest::newRow("clean, JSON") << QStringList{"check", "%D/clean.zvl", "--format", "json"} << QByteArray() << 0
                                     << QByteArray("{\n  \"findings\": []\n}\n") << QByteArray();
        QTest::newRow("missing file") << QStringList{"check", "%D/nope.zvl"} << QByteArray() << 1 << QByteArray()
                                      << QByteArray("zeltactl: check: no such file: %D/nope.zvl\n");
        // Read silently as cut, or as 0 entries, anywhere else.
        QTest::newRow("icount beyond the bound")
            << QStringList{"check", "%D/many.zvl"} << QByteArray() << 1 << QByteArray()
            << QByteArray("zeltactl: check: %D/many.zvl: icount=1000001 asks for more entries than the 1000000 that are read\n");
        QTest::newRow("icount beyond 32 bits")
            << QStringList{"check", "%D/huge_count.zvl", "--format", "json"} << QByteArray() << 1 << QByteArray()
            << QByteArray("zeltactl: check: %D/huge_count.zvl: icount=0x1FFFFFFFF asks for more entries than the 1000000 that are read\n");
        // The input ends after its first character, so the error is placed at column 2.
        QTest::newRow("bad JSON") << QStringList{"check", "--json", "-"} << QByteArray("{") << 1 << QByteArray()
                                  << QByteArray("zeltactl: check: standard input: line 1, column 2: unterminated object\n");
        QTest::newRow("no input") << QStringList{"check"} << QByteArray() << 2 << QByteArray()
                                  << QByteArray("zeltactl: check: give either FILE or --json IN (see 'zeltactl check --help')\n");
        // initTestCase() writes no a.zvl, yet the status is 2 and not 1: the command line is
        // judged before a missing file is noticed. The rows below rely on that too.
        QTest::newRow("file and JSON") << QStringList{"check", "a.zvl", "--json", "-"} << QByteArray() << 2 << QByteArray()
                                       << QByteArray("zeltactl: check: give either FILE or --json IN (see 'zeltactl check --help')\n");
        QTest::newRow("unknown format") << QStringList{"check", "a.zvl", "--format", "xml"} << QByteArray() << 2
                                        << QByteArray()
                                        << QByteArray("zeltactl: check: unknown format 'xml' (text or json) (see 'zeltactl check --help')\n");
        QTest::newRow("unknown option") << QStringList{"check", "a.zvl", "--quiet"} << QByteArray() << 2 << QByteArray()
                                        << QByteArray("zeltactl: check: unknown option '--quiet' (see 'zeltactl check --help')\n");
    }
    void check()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, exit_code);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        // By reference, so that args itself changes; the same folder is put into the expected
        // message below.
        for (QString& a : args)
            a.replace("%D", dir.path());
        const auto r = run_zeltactl(args, input);
        QCOMPARE(QString::fromUtf8(r.err), QString::fromUtf8(err).replace("%D", dir.path()));
        QCOMPARE(QString::fromUtf8(r.out), QString::fromUtf8(out));
        QCOMPARE(r.exit_code, exit_code);
    }

    // The details of the other kinds, read back as JSON.
    void json_details()
    {
        // One entry sets off four findings. \r and \n stay escapes in the raw string and become
        // real line break characters when zeltactl reads the JSON.
        const auto r = run_zeltactl({"check", "--json", "-", "--format", "json"},
                                    R"({"entries": [{"text": " a\r\nb", "mode": 12, "speed": 3}]})");
        QCOMPARE(r.exit_code, 3);
        QJsonParseError error;
        const QJsonArray found = QJsonDocument::fromJson(r.out, &error).object().value("findings").toArray();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(found.size(), 4);
        QCOMPARE(found[0]["kind"].toString(), "control");
        QCOMPARE(found[0]["bytes"].toArray(), QJsonArray({13, 10}));
        // Counts from 0: the blank is 0, the letter a is 1, the CR is 2.
        QCOMPARE(found[0]["first_cr"].toInt(), 2);
        QCOMPARE(found[1]["kind"].toString(), "out_of_range");
        QCOMPARE(found[1]["setting"].toString(), "mode");
        QCOMPARE(found[1]["value"].toInt(), 12);
        // The byte is the value plus one, as in the stream's header: 12 gives 13, and speed 3
        // gives 4.
        QCOMPARE(found[1]["byte"].toInt(), 13);
        QCOMPARE(found[2]["setting"].toString(), "speed");
        QCOMPARE(found[2]["byte"].toInt(), 4);
        QCOMPARE(found[3]["kind"].toString(), "not_kept");
        // The blank in front and the CR LF inside are two reasons of a single finding.
        QCOMPARE(found[3]["reasons"].toArray(), QJsonArray({"blanks", "line_break"}));
        for (const QJsonValue f : found) {
            QCOMPARE(f["entry"].toInt(), 0);
            QVERIFY(!f["message"].toString().isEmpty());
        }
    }

    // The bytes stay those of the stream; the warnings go to standard error.
    void encode_and_save_warn()
    {
        const auto warned = run_zeltactl({"encode", path("readme.zvl")});
        // Findings are mere warnings here: the status is 0, where check gives 3 for the same file.
        QCOMPARE(warned.exit_code, 0);
        Playlist p;
        p.append(make_entry(1, "Welcome", 1, 0, false));
        p.append(make_entry(3, "Dnes zav\xF8" "eno \x96 Closed today", 0, 2, false));
        // The expected stream is built from entries with the uncut text: cutting to 16 bytes is
        // the encoder's work.
        QCOMPARE(warned.out, bytes(zelta::encode_stream(p)));
        QCOMPARE(QString::fromUtf8(warned.err),
                 QString::fromUtf8("zeltactl: warning: row 2: Only 16 of 27 characters are shown in this mode: "
                                   "\"Dnes zavřeno – C\".\n"
                                   "zeltactl: warning: row 2: \"ř\" arrives as \"x\"; \"–\" arrives as control "
                                   "byte 0x16.\n"));

        const auto quiet = run_zeltactl({"encode", "--quiet", path("readme.zvl")});
        QCOMPARE(quiet.exit_code, 0);
        // --quiet silences the warnings and leaves the stream's bytes the same.
        QCOMPARE(quiet.out, warned.out);
        QCOMPARE(quiet.err, QByteArray());

        const auto saved = run_zeltactl({"save", path("s.zvl"), "--json", "-"}, kQuotedJson);
        QCOMPARE(saved.exit_code, 0);
        QCOMPARE(saved.err, QByteArray("zeltactl: warning: row 1: Saved to a playlist file, this text does not "
                                       "come back as it is: the quotation marks around it are dropped.\n"));
        QCOMPARE(run_zeltactl({"save", path("q.zvl"), "--quiet", "--json", "-"}, kQuotedJson).err,
                 QByteArray());
        // For save too, the file written with --quiet matches the one written with the warning.
        QCOMPARE(read_bytes(path("q.zvl")), read_bytes(path("s.zvl")));
    }
};

QTEST_GUILESS_MAIN(TestZeltactlCheck)
#include "test_zeltactl_check.moc"
