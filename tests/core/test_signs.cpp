// Named signs: their files, and zeltactl sign.
#include "link/portaddress.h"
#include "signs/recordfile.h"
#include "signs/signs.h"

#include "filebytes.h"
#include "zeltactl_run.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using zelta::SignPlace;
using zelta::SignsFile;

// Checks the named signs at two levels: in-process through SignsFile, load_signs, same_port and
// parse_network_address, and as a user meets them, by running zeltactl and comparing its exit code
// and its exact words. Both levels work on signs.ini files below one temporary folder, which two
// environment variables point to; initTestCase sets these once, and init empties the folders again
// before a test or data row, so no test sees the signs of another. A slot whose name ends in _data
// fills the table that the slot of the same name runs through row by row.
class TestSigns : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // The user's file sits in a zelta-control folder below XDG_CONFIG_HOME, while
    // ZELTA_SYSTEM_CONFIG_DIR names the machine's folder itself, hence the different depth of the
    // two paths.
    QString user_file() const { return dir.filePath("user/zelta-control/signs.ini"); }
    QString machine_file() const { return dir.filePath("machine/signs.ini"); }

private slots:
    // Must run before anything reads a sign, or the tests would work on the real configuration of
    // whoever runs them. The zeltactl processes started later find the same folders through the
    // same variables.
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("user")));
        qputenv("ZELTA_SYSTEM_CONFIG_DIR", QFile::encodeName(dir.filePath("machine")));
    }
    // Qt Test calls this before each data row too, not just once per test function. Rows rely on
    // it: cli_errors adds \"Shop\" in every row, which would fail from the second row on if the
    // file stayed. The folders are gone afterwards, so a test that writes a file directly has to
    // create its folder first.
    void init()
    {
        QDir(dir.filePath("user")).removeRecursively();
        QDir(dir.filePath("machine")).removeRecursively();
    }

    // In the invalid rows the host and port are fillers: network_address() fetches those columns
    // only after an address was parsed.
    void network_address_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("rfc2217") << "rfc2217://10.0.0.5:4001" << true << "10.0.0.5" << 4001;
        // The scheme is matched in any case and one slash after the port is allowed; neither shows
        // in the parsed host or port.
        QTest::newRow("tcp, name, any case") << "TCP://sign-box.local:23/" << true << "sign-box.local" << 23;
        // The brackets separate the colons of the address from the one before the port, and are
        // not part of the host: [2001:db8::1]:7000 gives host 2001:db8::1 and port 7000.
        QTest::newRow("ipv6") << "tcp://[2001:db8::1]:7000" << true << "2001:db8::1" << 7000;
        // The interface stays in the host, since a link-local address means nothing without the
        // link it belongs to. The rows with fe80::1 alone, with an empty interface and with a
        // comma in it are the refused counterparts.
        QTest::newRow("link-local with interface") << "tcp://[fe80::1%eth0]:7000" << true << "fe80::1%eth0" << 7000;
        QTest::newRow("ipv4 in ipv6") << "tcp://[::ffff:127.0.0.1]:5001" << true << "::ffff:127.0.0.1" << 5001;
        // Words the network library reads specially are names like any other.
        QTest::newRow("ipv4 as host") << "tcp://ipv4:5009" << true << "ipv4" << 5009;
        QTest::newRow("ipv6n4 as host") << "rfc2217://ipv6n4:5009" << true << "ipv6n4" << 5009;
        QTest::newRow("link-local, no interface") << "tcp://[fe80::1]:7000" << false << "" << 0;
        QTest::newRow("empty interface") << "tcp://[fe80::1%]:7000" << false << "" << 0;
        QTest::newRow("comma in interface") << "tcp://[fe80::1%lo,x]:7000" << false << "" << 0;
        QTest::newRow("not an ipv6 address") << "tcp://[1:2]:7000" << false << "" << 0;
        QTest::newRow("no port") << "tcp://host" << false << "" << 0;
        QTest::newRow("port 0") << "tcp://host:0" << false << "" << 0;
        // The first number past the valid range, which ends at 65535.
        QTest::newRow("port too big") << "tcp://host:65536" << false << "" << 0;
        // This number does not fit in 32 bits. It has to be refused as too big, not cut down to
        // something that might look like a valid port.
        QTest::newRow("port huge") << "tcp://host:99999999999999" << false << "" << 0;
        QTest::newRow("empty host") << "tcp://:23" << false << "" << 0;
        // The host ends up in the network library's connection string.
        QTest::newRow("comma in host") << "tcp://a,b:23" << false << "" << 0;
        QTest::newRow("parenthesis") << "rfc2217://a(x):23" << false << "" << 0;
        QTest::newRow("bad ipv6") << "tcp://[fe80::1,x]:7" << false << "" << 0;
        QTest::newRow("other scheme") << "udp://host:23" << false << "" << 0;
    }
    // Holds three answers to the same question together: the address is there, the problem text is
    // empty, and port_name_problem() has no objection, or none of the three. A caller may
    // therefore go by any one of them.
    void network_address()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        // A new string for each row, so a text left by an earlier row cannot pass for the problem
        // of this one.
        std::string problem;
        const auto a = zelta::parse_network_address(name.toStdString(), &problem);
        QCOMPARE(a.has_value(), valid);
        QCOMPARE(problem.empty(), valid);
        QCOMPARE(zelta::port_name_problem(name.toStdString()).empty(), valid);
        if (a) {
            QFETCH(QString, host);
            QFETCH(int, port);
            QCOMPARE(QString::fromStdString(a->host), host);
            QCOMPARE(a->port, port);
        }
    }

    // Names as people type them survive the file byte for byte.
    void odd_names_round_trip()
    {
        // Each name holds something an INI reader could take as syntax or strip: quotes, an equals
        // sign, a semicolon, brackets, a hash, or letters outside ASCII.
        const QStringList names = {"Shop window", "\"quoted\"", "a=b; c", "[not a section]", "Nádraží – nástupiště 2",
                                   "# not a comment", "'single'"};
        // No file exists yet at this point; reading then gives an empty list that can be added to
        // and written.
        SignsFile f = SignsFile::read(SignPlace::User);
        for (const QString& n : names)
            f.add(n, "ttyUSB0");
        // The old and new name are the same, so just the port changes. The sign must keep its
        // place as well: the loop below compares the names by position.
        f.change("a=b; c", "a=b; c", "rfc2217://box:4001");
        f.write();
        const SignsFile back = SignsFile::read(SignPlace::User);
        QCOMPARE(back.problems(), std::vector<std::string>());
        QCOMPARE(int(back.signs().size()), names.size());
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(back.signs()[size_t(i)].name, names[i]);
        QCOMPARE(back.find("a=b; c")->port, QString("rfc2217://box:4001"));
        // Written again unchanged, the file stays the same byte for byte.
        const auto bytes = [] {
            QFile file(QFile::decodeName(signs_file_path(SignPlace::User)));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        // The bytes of the first write, against which a plain read and write is compared. If
        // quoting or escaping were applied once more on each pass, the file would differ here.
        const QByteArray first = bytes();
        SignsFile::read(SignPlace::User).write();
        QCOMPARE(bytes(), first);
    }

    // Names that add() must refuse before they get near the file. A line break, for one, would
    // split the record into two lines.
    void bad_names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("blanks") << "   ";
        QTest::newRow("line break") << "a\nb";
        QTest::newRow("tab") << "a\tb";
        QTest::newRow("blank at end") << "Shop ";
        QTest::newRow("too long") << QString(201, 'x');
        // A lone low surrogate. It has no valid UTF-8 form, so the name could not be written and
        // read back as the same text.
        QTest::newRow("no UTF-8") << QString(QChar(0xDCE9)); // a byte that was no UTF-8
    }
    // The refusal must leave the list as it was, not hold a half-added sign that a later write()
    // would save.
    void bad_names()
    {
        QFETCH(QString, name);
        SignsFile f = SignsFile::read(SignPlace::User);
        QVERIFY_THROWS_EXCEPTION(zelta::ESignError, f.add(name, "ttyS0"));
        QVERIFY(f.signs().empty());
    }

    // Each damaged line is named; the other signs stay usable.
    void damaged_file_data()
    {
        // The columns are the whole file, the start of the one expected problem after the file's
        // path, and the names of the signs that remain.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QStringList>("usable");
        const QByteArray good = "[sign]\nname=Good\nport=ttyS0\n";
        QTest::newRow("stray line") << good + "oops\n" << "line 4: neither" << QStringList{"Good"};
        QTest::newRow("key before section") << "port=x\n" + good << "line 1: a key before" << QStringList{"Good"};
        QTest::newRow("no port") << good + "[sign]\nname=Bad\n" << "line 4: the sign \"Bad\" has no port"
                                 << QStringList{"Good"};
        QTest::newRow("no name") << "\n\n[sign]\nport=x\n" + good << "line 3: a sign without a name"
                                 << QStringList{"Good"};
        QTest::newRow("bad address") << good + "[sign]\nname=Net\nport=tcp://h:0\n"
                                     << "line 6: the sign \"Net\": the port must be" << QStringList{"Good"};
        // The first sign of a name stays usable and the second is the problem, reported at its
        // name line.
        QTest::newRow("same name twice") << good + "[sign]\nname=Good\nport=ttyS1\n"
                                         << "line 5: a second sign named \"Good\"" << QStringList{"Good"};
        // The foreign section makes one problem in total; the key inside it is not reported again.
        QTest::newRow("other section") << "[schedule]\nname=x\n" + good << "line 1: [schedule] is no [sign]"
                                       << QStringList{"Good"};
        // The literal is split because a hex escape takes in all hex digits that follow: written
        // together, \\x01b would be one escape and the letter b would be lost.
        QTest::newRow("control byte in name") << "[sign]\nname=a\x01" "b\nport=x\n" + good
                                              << "line 2: a sign's name cannot hold control" << QStringList{"Good"};
        // Which of two values is meant cannot be told, even when one is invalid.
        QTest::newRow("port twice") << QByteArray("[sign]\nname=Two\nport=ttyS0\nPort=tcp://h:0\n")
                                    << "line 4: Port= a second time in one record (first on line 3)" << QStringList{"Two"};
        QTest::newRow("name twice") << good + "name=Other\n" << "line 4: name= a second time in one record (first on line 2)"
                                    << QStringList{"Good"};
        QTest::newRow("CR line ends, BOM") << QByteArray("\xEF\xBB\xBF[sign]\rname=A\rport=ttyS0\r[sign]\rport=x\r")
                                          << "line 4: a sign without" << QStringList{"A"};
    }
    void damaged_file()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, problem);
        QFETCH(QStringList, usable);
        QVERIFY(QDir().mkpath(QFileInfo(user_file()).path()));
        write_bytes(user_file(), bytes.toStdString());
        SignsFile f = SignsFile::read(SignPlace::User);
        // Exactly one problem: a damaged line must not set off follow-up complaints about the
        // lines after it.
        QCOMPARE(int(f.problems().size()), 1);
        const QString said = QString::fromStdString(f.problems().front());
        // Compared by its start, so a row gives as much of the wording as it needs, while the path
        // and the line number are always checked.
        QVERIFY2(said.startsWith(user_file() + ", " + problem), qPrintable(said));
        QStringList names;
        for (const zelta::Sign& s : f.signs())
            names << s.name;
        QCOMPARE(names, usable);
        // Writing would lose the damaged lines: refused, the file untouched.
        f.add("New", "ttyS2");
        QVERIFY_THROWS_EXCEPTION(zelta::ESignError, f.write());
        QCOMPARE(QByteArray::fromStdString(read_bytes(user_file())), bytes);
    }

    // A file the program cannot read is one problem of the book, not an
    // abort, and says what is there instead; an edit leaves it alone.
    void unreadable_file_data()
    {
        // The %1 in the expected text is replaced by the path of the user's file when the row
        // runs.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("folder") << "folder" << "Unable to read %1: Is a directory";
        QTest::newRow("FIFO") << "fifo" << "%1 is not a regular file";
        QTest::newRow("device") << "device" << "%1 is not a regular file";
    }
    void unreadable_file()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const QByteArray file = QFile::encodeName(user_file());
        QVERIFY(QDir().mkpath(QFileInfo(user_file()).path()));
        // Puts something other than a regular file where signs.ini belongs. A link to /dev/null
        // serves as the device, since creating a device node takes privileges.
        if (kind == "folder")
            QVERIFY(QDir().mkpath(user_file()));
        else if (kind == "fifo")
            QCOMPARE(::mkfifo(file.constData(), 0600), 0);
        else
            QCOMPARE(::symlink("/dev/null", file.constData()), 0);
        // load_signs() goes through both places. The machine's file does not exist here and adds
        // no problem, so the count stays at one.
        const zelta::SignBook book = zelta::load_signs();
        QVERIFY(book.signs.empty());
        QCOMPARE(int(book.problems.size()), 1);
        QCOMPARE(QString::fromStdString(book.problems.front()), said.arg(user_file()));

        // The same words must reach the user through zeltactl. For the FIFO it also matters that
        // the command ends at all: a plain open for reading would wait for a writer that never
        // comes.
        const auto r = run_zeltactl({"sign", "add", "Hall", "--port", "ttyS0"});
        QCOMPARE(r.exit_code, 1);
        QVERIFY2(r.err.contains(said.arg(user_file()).toUtf8()), r.err.constData());
    }

    // One port by two names: a link is its device, an address its host and
    // port whatever the protocol.
    void same_port_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("name and path") << "ttyS0" << "/dev/ttyS0" << true;
        // LINK is a placeholder; same_port() puts in the path of a link to /dev/null, which is not
        // known while the table is built.
        QTest::newRow("link and device") << "LINK" << "/dev/null" << true;
        QTest::newRow("two devices") << "/dev/null" << "/dev/zero" << false;
        QTest::newRow("host's case, protocol") << "tcp://Box:4001" << "rfc2217://box:4001" << true;
        QTest::newRow("other port") << "tcp://box:4001" << "tcp://box:4002" << false;
        QTest::newRow("IPv6") << "tcp://[::1]:5000" << "rfc2217://[::1]:5000" << true;
        // Without a scheme, \"box\" is a device name, not the host of the address.
        QTest::newRow("address and device") << "tcp://box:4001" << "box" << false;
    }
    void same_port()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        const QString link = dir.filePath("null-link");
        // The link lies outside the folders that init() removes, so from the second row on it
        // exists already and this call just fails. The result is not checked for that reason.
        QFile::link("/dev/null", link);
        a.replace("LINK", link);
        QCOMPARE(zelta::same_port(a, b), same);
        // The comparison must not depend on which sign comes first.
        QCOMPARE(zelta::same_port(b, a), same);
    }

    // sign add warns of a port another sign has, and adds the sign.
    void shared_port_at_add()
    {
        // The warning is no failure: the second add still exits with 0 and both signs are in the
        // file afterwards. BOX and box, and tcp and rfc2217, count as the same port here, and the
        // message quotes the port as the first sign has it.
        QCOMPARE(run_zeltactl({"sign", "add", "A", "--port", "tcp://box:4001"}).exit_code, 0);
        const auto r = run_zeltactl({"sign", "add", "B", "--port", "rfc2217://BOX:4001"});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.err, QByteArray("zeltactl: sign: warning: the sign \"B\" has the same port as \"A\" (tcp://box:4001): "
                                   "only one of them can be sent to at a time\n"));
        QCOMPARE(int(SignsFile::read(SignPlace::User).signs().size()), 2);
        QCOMPARE(run_zeltactl({"sign", "add", "C", "--port", "tcp://box:4002"}).err, QByteArray());
    }

    // Programs adding signs at once: every sign is kept.
    void adds_at_once()
    {
        // Each add reads the file, changes it and writes it back. If two of them overlapped, the
        // later write would drop the sign of the earlier one.
        std::vector<QStringList> adds;
        for (int i = 1; i <= 10; ++i)
            adds.push_back({"sign", "add", QString("N%1").arg(i), "--port", QString("tcp://127.0.0.1:%1").arg(5000 + i)});
        for (const ZeltactlResult& r : run_all_at_once(adds))
            QVERIFY2(r.exit_code == 0, r.err.constData());
        // The order depends on which process came first, so the signs are looked up by name, not
        // by position.
        const SignsFile f = SignsFile::read(SignPlace::User);
        QVERIFY(f.problems().empty());
        QCOMPARE(int(f.signs().size()), 10);
        for (int i = 1; i <= 10; ++i)
            QVERIFY2(f.find(QString("N%1").arg(i)), qPrintable(QString("N%1 lost").arg(i)));
    }

    // The user's sign of a name wins over the machine's; the rest of both count.
    void user_over_machine()
    {
        // The third add succeeds although the machine has a \"Platform 2\": a name has to be
        // unique within one file, not across both.
        QCOMPARE(run_zeltactl({"sign", "add", "Platform 2", "--port", "ttyS0", "--system"}).exit_code, 0);
        QCOMPARE(run_zeltactl({"sign", "add", "Hall", "--port", "tcp://box:4001", "--system"}).exit_code, 0);
        QCOMPARE(run_zeltactl({"sign", "add", "Platform 2", "--port", "rfc2217://10.0.0.5:4001"}).exit_code, 0);
        const auto r = run_zeltactl({"sign", "list", "--json"});
        QCOMPARE(r.exit_code, 0);
        // The machine's \"Platform 2\" is hidden, not listed twice. The id is in lower case with a
        // hyphen for the blank: \"Platform 2\" gives \"platform-2\".
        QCOMPARE(r.out, "[\n"
                        "  {\"name\": \"Platform 2\", \"id\": \"platform-2\", \"port\": \"rfc2217://10.0.0.5:4001\", \"kept\": \"user\", \"file\": \""
                            + QFile::encodeName(user_file()) + "\"},\n"
                        "  {\"name\": \"Hall\", \"id\": \"hall\", \"port\": \"tcp://box:4001\", \"kept\": \"machine\", \"file\": \""
                            + QFile::encodeName(machine_file()) + "\"}\n"
                        "]\n");
        const auto plain = run_zeltactl({"sign", "list"});
        // The columns are as wide as their longest entry plus two blanks: \"Platform 2\" has 10
        // characters, so the ports start after 12.
        QCOMPARE(plain.out, "name        port                     kept in\n"
                            "Platform 2  rfc2217://10.0.0.5:4001  " + QFile::encodeName(user_file()) + "\n"
                            "Hall        tcp://box:4001           " + QFile::encodeName(machine_file()) + "\n");
        // The machine's sign comes back once the user's is gone.
        QCOMPARE(run_zeltactl({"sign", "remove", "Platform 2"}).exit_code, 0);
        QVERIFY(zelta::load_signs().find("Platform 2")->place == SignPlace::Machine);
        // A machine's sign is not removed from the user's file by mistake.
        const auto hall = run_zeltactl({"sign", "remove", "Hall"});
        QCOMPARE(hall.exit_code, 1);
        QVERIFY2(hall.err.contains("remove it with --system"), hall.err.constData());
        QCOMPARE(run_zeltactl({"sign", "remove", "Hall", "--system"}).exit_code, 0);
        // Both the user's sign and the machine's \"Hall\" are removed by now, which leaves the
        // machine's \"Platform 2\" as the one entry.
        QCOMPARE(run_zeltactl({"sign", "list", "--json"}).out.count("\"name\""), 1);
    }

    void cli_errors_data()
    {
        // Status 1 is for a well-formed command that is refused, status 2 for a command line that
        // is wrong in itself. The messages are beginnings; some break off where a path follows.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("name taken") << QStringList{"sign", "add", "Shop", "--port", "ttyS3"} << 1
                                    << QByteArray("zeltactl: sign: a sign named \"Shop\" exists already in ");
        QTest::newRow("no such sign") << QStringList{"sign", "remove", "Nope"} << 1
                                      << QByteArray("zeltactl: sign: no sign named \"Nope\" in ");
        QTest::newRow("bad address") << QStringList{"sign", "add", "N", "--port", "rfc2217://h"} << 1
                                     << QByteArray("zeltactl: sign: write it as rfc2217://HOST:PORT");
        QTest::newRow("link-local address") << QStringList{"sign", "add", "N", "--port", "tcp://[fe80::1]:4001"} << 1
                                            << QByteArray("zeltactl: sign: a link-local address needs its network "
                                                          "interface after a %, as in [fe80::1%eth0]\n");
        QTest::newRow("bad name") << QStringList{"sign", "add", " N", "--port", "ttyS0"} << 1
                                  << QByteArray("zeltactl: sign: a sign's name cannot begin or end with a blank");
        QTest::newRow("no port") << QStringList{"sign", "add", "N"} << 2
                                 << QByteArray("zeltactl: sign: --port PORT is required");
        // What happens when the quotes around a name with a blank are forgotten: the shell passes
        // two arguments.
        QTest::newRow("two names") << QStringList{"sign", "add", "Shop", "window", "--port", "x"} << 2
                                   << QByteArray("zeltactl: sign: give one NAME");
        QTest::newRow("no action") << QStringList{"sign"} << 2 << QByteArray("zeltactl: sign: give add");
    }
    // Every row starts with \"Shop\" in the file, so \"name taken\" has something to collide with
    // and there are bytes to compare. Whatever the error, the file must come out unchanged.
    void cli_errors()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        QCOMPARE(run_zeltactl({"sign", "add", "Shop", "--port", "ttyUSB0"}).exit_code, 0);
        const std::string before = read_bytes(user_file());
        const auto r = run_zeltactl(args);
        QCOMPARE(r.exit_code, status);
        QVERIFY2(r.err.startsWith(message), r.err.constData());
        QCOMPARE(read_bytes(user_file()), before);
    }

    // sign list names the damaged line, lists the rest and fails.
    void list_damaged()
    {
        QVERIFY(QDir().mkpath(QFileInfo(machine_file()).path()));
        write_bytes(machine_file(), "[sign]\nname=Hall\nport=ttyS0\n[sign]\nname=Bad\n");
        const auto r = run_zeltactl({"sign", "list"});
        // The exit code is 1 even though the usable signs are printed, so a script can tell that
        // the list is not complete.
        QCOMPARE(r.exit_code, 1);
        QVERIFY(r.out.contains("Hall"));
        QCOMPARE(r.err, "zeltactl: sign: " + QFile::encodeName(machine_file())
                            + ", line 4: the sign \"Bad\" has no port\n");
    }

    // The machine's file is read-only to users: a clear failure.
    void machine_file_not_writable()
    {
        // Permission bits do not hold root back, so the add would succeed and the test could not
        // show anything.
        if (geteuid() == 0)
            QSKIP("root may write anywhere");
        // The folder has to exist before its mode can be changed. It is then the write into it
        // that fails, not the creation of the folder.
        QVERIFY(QDir().mkpath(dir.filePath("machine")));
        QVERIFY(::chmod(QFile::encodeName(dir.filePath("machine")).constData(), 0555) == 0);
        // The mode is put back right after the run and before the checks, because a failing check
        // leaves the function at once and would leave the folder closed.
        const auto r = run_zeltactl({"sign", "add", "Hall", "--port", "ttyS0", "--system"});
        ::chmod(QFile::encodeName(dir.filePath("machine")).constData(), 0755);
        QCOMPARE(r.exit_code, 1);
        QVERIFY2(r.err.contains("Unable to write to") && r.err.contains("Permission denied"), r.err.constData());
    }
};

// Runs without a GUI application object, so no display is needed.
QTEST_GUILESS_MAIN(TestSigns)
#include "test_signs.moc"
