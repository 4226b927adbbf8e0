// zeltactl encode, send and ports, run as the user runs them.
#include "link/comport.h"
#include "link/portlist.h"
#include "link/stream.h"
#include "linkfixtures.h"
#include "ptypair.h"
#include "zeltactl_run.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <csignal>
#include <sys/ioctl.h>
#include <termios.h>

namespace {

using Run = ZeltactlResult;

// The input goes to the command's standard input, which is where "--json -" reads from.
Run zeltactl(const QStringList& args, const QByteArray& input = {})
{
    return run_zeltactl(args, input);
}

// The two-entry example (example_playlist) with its inverse entry, which
// only JSON can carry.
const QByteArray kExampleJson = R"({"entries": [
 {"text": "Welcome aboard", "mode": 1, "inverse": false, "speed": 1, "duration": 0, "blink": false},
 {"text": "Gate 7", "mode": 4, "inverse": true, "speed": 2, "duration": 2, "blink": true}]})";

// Encoded by the library within the test, so the command is held to the same bytes.
// sample_file_entries must describe the same entries as kSampleFile, or the comparisons below
// fail.
QByteArray expected_stream()
{
    return bytes(zelta::encode_stream(sample_file_entries()));
}

} // namespace

class TestCliLink : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Set once in initTestCase and only read afterwards, so the tests can run in any order or
    // singly.
    QString file_;

private slots:
    // Qt Test calls this before the first test, and a failed check here skips them all. ZELTACTL
    // holds the path of the program to run.
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariable("ZELTACTL").isEmpty());
        QVERIFY(dir_.isValid());
        file_ = dir_.filePath("sample.zvl");
        // The file is closed at the end of this function, which writes out what is still buffered
        // before a command reads it.
        QFile f(file_);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kSampleFile);
    }

    void encode_binary_and_file()
    {
        // Standard output carries the bare stream, so the warning has to go to standard error, and
        // a cut text alone does not make the command fail. The row is counted from 1.
        const Run r = zeltactl({"encode", file_});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, expected_stream());
        QCOMPARE(r.err, QByteArray("zeltactl: warning: row 2: Only 16 of 23 characters are shown in this "
                                   "mode: \"Platform 7 close\".\n"));

        // With -o the same bytes must land in the file, without the warning or anything else mixed
        // in.
        const QString out = dir_.filePath("stream.bin");
        QCOMPARE(zeltactl({"encode", file_, "-o", out}).exit_code, 0);
        QFile f(out);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), expected_stream());
    }

    void encode_hex()
    {
        const Run r = zeltactl({"encode", "--hex", file_});
        QCOMPARE(r.exit_code, 0);
        const QByteArray stream = expected_stream();
        QByteArray want;
        // Sixteen bytes to a line; mid() returns what is left at the end, so the last line may be
        // shorter and still ends in a newline.
        for (qsizetype i = 0; i < stream.size(); i += 16)
            want += stream.mid(i, 16).toHex(' ').toUpper() + '\n';
        QCOMPARE(r.out, want);
        // Written out by hand, so a mistake shared by the library and the command would still
        // show. The first five bytes open the stream, and the last five are "Welco" from the first
        // text.
        QVERIFY(r.out.startsWith("0D 0D 0D 0A 01 02 01 02 01 01 02 57 65 6C 63 6F\n"));
    }

    void usage_errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("encode without input") << QStringList{"encode"};
        // One input at a time: a file and --json exclude each other, as two files do.
        QTest::newRow("encode FILE and --json") << QStringList{"encode", "a.zvl", "--json", "b.json"};
        QTest::newRow("encode two files") << QStringList{"encode", "a.zvl", "b.zvl"};
        QTest::newRow("encode unknown option") << QStringList{"encode", "a.zvl", "--fast"};
        QTest::newRow("encode -o without value") << QStringList{"encode", "a.zvl", "-o"};
        QTest::newRow("encode --port") << QStringList{"encode", "a.zvl", "--port", "ttyS0"};
        QTest::newRow("send without port") << QStringList{"send", "a.zvl"};
        // An empty value counts as no port at all, not as a port without a name.
        QTest::newRow("send empty port") << QStringList{"send", "a.zvl", "--port="};
        QTest::newRow("send --hex") << QStringList{"send", "a.zvl", "--port", "ttyS0", "--hex"};
        // The two answers to a broken programme contradict each other, so giving both is refused.
        QTest::newRow("send --fit --as-is") << QStringList{"send", "a.zvl", "--port", "ttyS0", "--fit", "--as-is"};
        // encode has no --as-is because its plain output already is the text as it stands; the
        // send tests below rely on that.
        QTest::newRow("encode --as-is") << QStringList{"encode", "a.zvl", "--as-is"};
        QTest::newRow("ports with argument") << QStringList{"ports", "all"};
    }
    void usage_errors()
    {
        QFETCH(QStringList, args);
        const Run r = zeltactl(args);
        // Exit code 2 is for a wrong command line, 1 for work that failed, as in
        // missing_input_fails. The files named in the rows need not exist.
        QCOMPARE(r.exit_code, 2);
        // The hint must name the help of the very command that was tried.
        QVERIFY(r.err.contains("zeltactl " + args.first().toLatin1() + " --help"));
        QCOMPARE(r.out, QByteArray());
    }

    void help_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("encode") << "encode";
        QTest::newRow("send") << "send";
        QTest::newRow("ports") << "ports";
    }
    void help()
    {
        QFETCH(QString, command);
        const Run r = zeltactl({command, "--help"});
        // Help that was asked for is a success and goes to standard output, unlike the hint after
        // a usage error.
        QCOMPARE(r.exit_code, 0);
        QVERIFY(r.out.startsWith("Usage: zeltactl " + command.toLatin1()));
    }

    void encode_and_send_json()
    {
        // The dash stands for standard input, which is given the JSON here; the second half of the
        // test reads the same JSON from a file.
        Run r = zeltactl({"encode", "--json", "-"}, kExampleJson);
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, kExampleStream);

        const QString json = dir_.filePath("example.json");
        QFile f(json);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kExampleJson);
        // Closed before the command starts, as another process would not see what is still in this
        // object's buffer.
        f.close();
        PtyPair pty;
        QVERIFY(pty.ok());
        QVERIFY(pty.spy() >= 0);
        r = zeltactl({"send", "--json", json, "--port", pty.slavePath()});
        QCOMPARE(r.exit_code, 0);
        // The stream has to arrive with its inverse entry, which shows that JSON input reaches the
        // line complete.
        QCOMPARE(pty.read(int(kExampleStream.size()), 10000), kExampleStream);
    }

    void missing_input_fails()
    {
        // The command line is in order and only the file is missing, hence 1 and not 2. Nothing
        // may reach standard output, where it could be taken for a stream.
        const Run r = zeltactl({"encode", dir_.filePath("none.zvl")});
        QCOMPARE(r.exit_code, 1);
        QVERIFY(!r.err.isEmpty());
        QCOMPARE(r.out, QByteArray());
    }

    // send puts on the line exactly what encode prints.
    void send_delivers_encoded_stream()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        QVERIFY(pty.spy() >= 0); // keeps the line up between the processes
        QProcess p;
        // Started as a process of its own rather than through zeltactl(), so that the test can
        // read the line while the command is still sending.
        p.start(qEnvironmentVariable("ZELTACTL"), {"send", file_, "--port", pty.slavePath(), "--quiet"});
        const QByteArray want = zeltactl({"encode", file_}).out;
        QCOMPARE(want, expected_stream());
        QByteArray got = pty.read(int(want.size()), 10000);
        QVERIFY(p.waitForFinished(10000));
        // Picks up whatever came beyond the expected length, so surplus bytes make the comparison
        // fail instead of going unnoticed.
        got += pty.read();
        QCOMPARE(got, want);
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(p.readAllStandardError(), QByteArray()); // no progress off a terminal
    }

    void send_errors()
    {
        // Code 2 is the system's own number for a missing file, and the sentence after it turns it
        // into advice.
        Run r = zeltactl({"send", file_, "--port", "ttyZELTA-none", "--quiet"});
        QCOMPARE(r.exit_code, 1);
        QCOMPARE(r.err, QByteArray("zeltactl: send: Unable to open com port (win error code: 2). "
                                   "No such file or directory: is the adapter plugged in?\n"));

        PtyPair pty;
        QVERIFY(pty.ok());
        // Holds the port from within the test process until the end of this function, so the
        // command meets a busy port, code 16.
        ComPort holder;
        holder.setPort(pty.slavePath());
        holder.Open();
        r = zeltactl({"send", file_, "--port", pty.slavePath(), "--quiet"});
        QCOMPARE(r.exit_code, 1);
        QCOMPARE(r.err, QByteArray("zeltactl: send: Unable to open com port (win error code: 16). "
                                   "Device or resource busy: another program has the port open.\n"));
        // Waits a moment for bytes that must not come: a refused open may leave nothing on the
        // line.
        QCOMPARE(pty.read(0, 100), QByteArray());
    }

    // What is no playlist file stops every command that reads one, with its
    // reason on one line: send writes nothing to the port, save nothing
    // into the file.
    void wrong_input_refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");   // the file's bytes
        QTest::addColumn<char>("kind");          // f file, d folder, p FIFO, c device (/dev/null)
        QTest::addColumn<QString>("message");    // %F: the path; empty: an empty playlist
        const QString no_playlist = "%F is not a playlist file.";
        // The length is given because the bytes contain NULs, at which the literal would otherwise
        // end; the same goes for the binary row below.
        QTest::newRow("picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << 'f' << no_playlist;
        QTest::newRow("text") << QByteArray("shopping list\n") << 'f' << no_playlist;
        QTest::newRow("binary .zvl") << QByteArray("\0\x01\xfe[x]\r\nText=1", 14) << 'f' << no_playlist;
        // The first line marks an interrupted save and names the file with the complete content.
        // That file does not exist, and the [info] part that follows must not make the rest pass
        // as a playlist.
        QTest::newRow("interrupted save")
            << QByteArray(";ZELTA Control save interrupted, complete file: /nowhere/x\r\n[info]\r\nicount=1\r\n") << 'f'
            << "%F was left incomplete by an interrupted save; its new content was in /nowhere/x, which is gone";
        QTest::newRow("folder") << QByteArray() << 'd' << "Unable to read %F: Is a directory";
        // Nothing ever writes to this FIFO, so a plain open for reading would wait for good. The
        // kind of file has to be found out before reading.
        QTest::newRow("FIFO") << QByteArray() << 'p' << "Unable to read %F: Not a regular file";
        QTest::newRow("device") << QByteArray() << 'c' << "Unable to read %F: Not a regular file";
        // An empty file is an empty playlist and no error, and so is a count that is not a number,
        // as in the next row.
        QTest::newRow("empty file") << QByteArray() << 'f' << QString();
        QTest::newRow("[info] without icount") << QByteArray("[info]\r\nicount=lots\r\n") << 'f' << QString();
    }
    void wrong_input_refused()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(char, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QString file = dir.filePath("in.zvl");
        if (kind == 'f') {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        } else if (kind == 'd') {
            QVERIFY(QDir(dir.path()).mkdir("in.zvl"));
        } else if (kind == 'p') {
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else {
            // The path itself changes here, so the %F in the expected message becomes /dev/null.
            file = "/dev/null";
        }
        PtyPair pty;
        QVERIFY(pty.ok());
        QVERIFY(pty.spy() >= 0);
        const QList<QStringList> commands = {{"show", file},
                                             {"check", file},
                                             {"encode", file},
                                             {"send", file, "--port", pty.slavePath()},
                                             {"save", file, "--json", "-"}};
        for (const QStringList& args : commands) {
            if (args[0] == "save" && kind != 'f')
                continue; // writing into a folder or a device fails otherwise
            // An empty playlist is accepted, so send would write a stream and save would replace
            // the file, against the checks after the loop that line and file are untouched.
            if (message.isEmpty() && (args[0] == "send" || args[0] == "save"))
                continue;
            // Each command is given this JSON, but it is there for save, which would have content
            // to write if it did not refuse the file first.
            const Run r = zeltactl(args, R"({"entries": [{"text": "x"}]})");
            if (message.isEmpty()) {
                QCOMPARE(r.exit_code, 0);
                QCOMPARE(r.err, QByteArray());
                continue;
            }
            QCOMPARE(r.exit_code, 1);
            // Replaces in a copy, since replace() changes the string it is called on and the next
            // command needs the %F again.
            QCOMPARE(QString::fromUtf8(r.err), "zeltactl: " + args[0] + ": " + QString(message).replace("%F", file) + "\n");
            QCOMPARE(r.out, QByteArray());
        }
        // One look after the loop covers all the commands; send is the one that could have written
        // here.
        QCOMPARE(pty.read(0, 200), QByteArray());
        if (kind == 'f') {
            QFile f(file);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The refused save must leave the file byte for byte as it was.
            QCOMPARE(f.readAll(), bytes);
        }
    }

    // A text byte that arrives as one of the stream's own bytes: send
    // writes nothing, names the row (from 1) and the remedies, exits 1;
    // --as-is sends the bytes as encode gives them, --fit the fitted ones.
    void send_refuses_a_broken_programme_data()
    {
        QTest::addColumn<QByteArray>("text"); // row 2's text, as bytes
        QTest::addColumn<QString>("said");    // in the row's line
        QTest::newRow("SUB") << QByteArray("a\x1A" "b") << "SUB (0x1A)";
        QTest::newRow("0x9A: SUB") << QByteArray("v\x9A" "echno") << "control byte 0x1A (SUB, the stream end byte)";
        QTest::newRow("CR") << QByteArray("a\rb") << "CR (0x0D)";
        QTest::newRow("0x8D: CR") << QByteArray("\x8D" "ab") << "control byte 0x0D (CR, the record end byte)";
        QTest::newRow("LF") << QByteArray("a\nb") << "LF (0x0A)";
        QTest::newRow("0x8A: LF") << QByteArray("\x8A" "x") << "control byte 0x0A (LF, a byte of the stream's start)";
        QTest::newRow("SOH") << QByteArray("\x01") << "SOH (0x01)";
        QTest::newRow("0x81: SOH") << QByteArray("x\x81") << "control byte 0x01 (SOH, a byte of the stream's start)";
    }
    void send_refuses_a_broken_programme()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, said);
        // Line breaks do not survive a playlist file: JSON carries those.
        QTemporaryDir dir;
        QString input;
        // A CR or LF would end the line in a playlist file, so these texts travel as JSON escapes.
        // The other rows go through the file as raw bytes, since a byte such as 0x9A alone is not
        // valid UTF-8 and so not valid JSON.
        if (text.contains('\r') || text.contains('\n')) {
            input = dir.filePath("in.json");
            QFile f(input);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"entries": [{"text": "Welcome", "mode": 1}, {"text": ")"
                    + QByteArray(text).replace("\r", "\\r").replace("\n", "\\n") + R"("}, {"text": "Gate 7"}]})");
        } else {
            input = dir.filePath("in.zvl");
            QFile f(input);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The sections count from 0, so TxItem(0x1) is the row 2 that the message must name.
            // The entries around it are harmless, which shows that one bad text stops the whole
            // send.
            f.write("[info]\r\nicount=3\r\n[TxItem(0x0)]\r\nText=Welcome\r\nMode=1\r\n[TxItem(0x1)]\r\nText=" + text
                    + "\r\n[TxItem(0x2)]\r\nText=Gate 7\r\n");
        }
        const QStringList in = input.endsWith(".json") ? QStringList{"--json", input} : QStringList{input};
        PtyPair pty;
        QVERIFY(pty.ok());
        QVERIFY(pty.spy() >= 0);

        Run r = zeltactl(QStringList{"send"} + in + QStringList{"--port", pty.slavePath()});
        QCOMPARE(r.exit_code, 1);
        const QStringList lines = QString::fromUtf8(r.err).split(u'\n');
        // Splitting after the final newline leaves an empty third part, so 3 means exactly two
        // lines were written.
        QCOMPARE(lines.size(), 3); // the row, the remedies, and the end of the last line
        QVERIFY2(lines[0].startsWith("zeltactl: send: row 2: ") && lines[0].contains(said)
                     && lines[0].endsWith(" This breaks the programme: the display drops or misreads the entries after it."),
                 qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("zeltactl: send: nothing sent; --fit sends the texts fitted to the display, "
                                          "--as-is sends them as they are"));
        QCOMPARE(r.out, QByteArray());
        // Nothing of the first entry may have gone out either: the playlist is judged before the
        // first byte is written.
        QCOMPARE(pty.read(0, 200), QByteArray());

        for (const QString how : {"--as-is", "--fit"}) {
            // encode knows --fit but refuses --as-is, so its plain output is what --as-is has to
            // match.
            const QStringList fit = how == "--fit" ? QStringList{"--fit"} : QStringList{};
            const QByteArray want = zeltactl(QStringList{"encode", "--quiet"} + in + fit).out;
            // Shows that the stream used for comparison runs to its end: the last text, the record
            // end CR and the stream end SUB.
            QVERIFY(want.endsWith("Gate 7\r\x1A"));
            // With either answer the same playlist goes out, and --quiet keeps standard error
            // empty.
            r = zeltactl(QStringList{"send", how, "--quiet"} + in + QStringList{"--port", pty.slavePath()});
            QCOMPARE(r.exit_code, 0);
            QCOMPARE(r.err, QByteArray());
            QCOMPARE(pty.read(int(want.size()), 10000), want);
        }
    }

    // A signal stops the send: after the part being written with the end
    // byte (a programme of no records here, as the preamble was held), or
    // at once while the line stays held, or at a second signal.
    void send_stopped_by_signal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("release");
        QTest::addColumn<int>("times");
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("said");
        // The five bytes that open a stream, followed at once by the end byte.
        const QByteArray end("\r\r\r\n\x01\x1a");
        QTest::newRow("SIGTERM, line released") << int(SIGTERM) << true << 1 << end
                                                << QByteArray("stopped by SIGTERM: 0 of 3 entries sent\n");
        // The line is never released while the command runs, so it has to give up without it. No
        // byte arrives, and the message says that the end byte is missing.
        QTest::newRow("SIGINT, line held") << int(SIGINT) << false << 1 << QByteArray()
                                           << QByteArray("stopped by SIGINT: 0 of 3 entries sent, without the end byte\n");
        QTest::newRow("SIGINT twice") << int(SIGINT) << false << 2 << QByteArray()
                                      << QByteArray("stopped by SIGINT: 0 of 3 entries sent, without the end byte\n");
    }
    void send_stopped_by_signal()
    {
        QFETCH(int, signal);
        QFETCH(bool, release);
        QFETCH(int, times);
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, said);
        PtyPair pty;
        QVERIFY(pty.ok());
        QVERIFY(pty.spy() >= 0);
        // The display holds the line from the start (XOFF counts once the
        // line takes XON/XOFF, as sending sets it).
        termios t;
        // The settings belong to the terminal and not to one descriptor, so setting them through
        // the spy also applies to the port that the command opens.
        QCOMPARE(::tcgetattr(pty.spy(), &t), 0);
        ComPort::lineSettings(t);
        QCOMPARE(::tcsetattr(pty.spy(), TCSANOW, &t), 0);
        QVERIFY(pty.write("\x13"));
        // The stop must have taken effect before the command starts, or its first bytes could slip
        // through and change what is expected on the line.
        QVERIFY(pty.waitOutputStopped(true));
        QProcess p;
        p.start(qEnvironmentVariable("ZELTACTL"), {"send", file_, "--port", pty.slavePath(), "--quiet"});
        QVERIFY(p.waitForStarted(10000));
        // Opened and writing: the port is in exclusive use.
        const auto exclusive = [&] {
            // Asks the terminal itself through the spy whether it is in exclusive use, so the
            // command needs no sign of its own to say that it has the port.
            int on = 0;
            return ::ioctl(pty.spy(), TIOCGEXCL, &on) == 0 && on != 0;
        };
        QTRY_VERIFY_WITH_TIMEOUT(exclusive(), 10000);
        for (int i = 0; i < times; ++i)
            ::kill(pid_t(p.processId()), signal);
        // XON lets the held opening bytes go, and the command can then add the end byte.
        if (release)
            QVERIFY(pty.write("\x11"));
        QVERIFY(p.waitForFinished(10000));
        // The command has to catch the signal and leave by itself; ended by the signal's default
        // action it would count as a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // The shell's custom for signals: 143 for SIGTERM (15), 130 for SIGINT (2).
        QCOMPARE(p.exitCode(), 128 + signal);
        QCOMPARE(p.readAllStandardError(), "zeltactl: send: " + said);
        // Released once more after the command has ended, so bytes still waiting in a held line
        // would come out now. In the held rows nothing may follow, which means the command
        // discarded them.
        QVERIFY(pty.write("\x11"));
        QCOMPARE(pty.read(0, 300), line);
    }

    void ports_as_the_chooser_lists_them()
    {
        const Run r = zeltactl({"ports"});
        QCOMPARE(r.exit_code, 0);
        // Listed by the library right after the command, so the ports must not change in between.
        // Without ports the output is empty, not a blank line.
        const QStringList names = zelta::EnumComPorts();
        QCOMPARE(QString::fromLocal8Bit(r.out), names.isEmpty() ? QString() : names.join('\n') + '\n');
    }
};

// No GUI application is created, but QProcess and the waiting checks still have the core
// application they rely on.
QTEST_GUILESS_MAIN(TestCliLink)
#include "test_cli_link.moc"
