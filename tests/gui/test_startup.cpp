// How the window starts from its command line (a file to open, a port to
// start on), and how both programs answer --help, --version and usage
// errors.
#include "app/commandline.h"
#include "app/form1.h"
#include "app/startup.h"
#include "fakeui.h"
#include "filebytes.h"
#include "link/comport.h"
#include "linkfixtures.h"
#include "ptypair.h"
#include "view/listbox.h"
#include "workedexample.h"
#include "zeltactl_run.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// Runs the real parser on args as if they had been typed after the program name. The pointers in
// argv borrow the bytes of args, so args has to stay alive during the call; argv itself is gone on
// return.
zelta::CommandLine parse(const QByteArrayList& args)
{
    // The first entry stands for the program name, as in main: {"--port", "ttyUSB0"} becomes an
    // argc of 3.
    std::vector<const char*> argv{"zelta-control"};
    for (const QByteArray& a : args)
        argv.push_back(a.constData());
    // argv has no closing null pointer here, so the parser has to go by the count.
    return zelta::parse_command_line(int(argv.size()), argv.data());
}

} // namespace

// Two kinds of test share this class. Window tests build a TForm1 in this process through start(),
// with faked dialogs and a made-up port list; program tests run the built executables and compare
// exit status and output, leaving form null. Both kinds run inside a fresh temporary directory.
class TestStartup : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeUi> ui;
    // Null until start() has run. cleanup() resets it either way, which does nothing on null.
    std::unique_ptr<TForm1> form;
    std::unique_ptr<QTemporaryDir> dir;
    // The working directory from before the test, kept so that cleanup() can go back to it.
    QString cwd;

    // The window as `zelta-control ARGS` opens it, with these ports listed.
    void start(const QByteArrayList& args, const QStringList& ports)
    {
        const zelta::CommandLine line = parse(args);
        QCOMPARE(line.action, zelta::CommandLine::Action::Run);
        // The lambda holds its own copy of ports, so the window can ask for the list again after
        // start() has returned.
        form = zelta::create_start_window(line, [ports] { return ports; });
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTRY_VERIFY(form->port_feed); // the ports are listed once the window has painted
    }
    void click(QWidget* w, QPoint at)
    {
        // The click goes to the top-level window, with the point converted to its coordinates, so
        // Qt itself finds the widget under it. A control that is covered would not get the click,
        // just as with a real mouse.
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, w->mapTo(form.get(), at));
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so files made
    // for one row are gone in the next.
    void init()
    {
        // The fake comes before the window and is released after it, so it is there for the
        // window's whole life.
        ui = std::make_unique<FakeUi>();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // Has to be read before the directory changes, or cleanup() would return to the temporary
        // one.
        cwd = QDir::currentPath();
        // From here on a bare name such as week.zvl means a file in the temporary directory, for
        // the tests and for the window alike.
        QVERIFY(QDir::setCurrent(dir->path()));
    }
    // Undoes init() in reverse: the window goes first, then the working directory is left before
    // it is deleted, and the fake goes last.
    void cleanup()
    {
        form.reset();
        QDir::setCurrent(cwd);
        dir.reset();
        ui.reset();
    }

    // ---- the window -------------------------------------------------------

    void no_arguments_start_as_ever()
    {
        start({}, {"ttyS0", "ttyS1"});
        // With no --port the second of the two listed ports is expected, not the first.
        QCOMPARE(form->cport.Port(), QStringLiteral("ttyS1"));
        QCOMPARE(form->ComComboBox1->currentText(), QStringLiteral("ttyS1"));
        QVERIFY(!form->cport.Connected());
        QCOMPARE(form->items.count(), 0);
        QCOMPARE(form->lb_list->Count(), 0);
        QVERIFY(form->file_name.isEmpty());
        QVERIFY(ui->boxes.empty());
        QCOMPARE(ui->beeps, 0);
    }

    void start_file_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<char>("kind"); // f file, d folder, p pipe, - none
        QTest::addColumn<QString>("reason"); // empty: it opens
        QTest::newRow("playlist") << QByteArray("week.zvl") << 'f' << QString();
        // A name with a leading dash would be taken for an option; start_file() puts "--" in front
        // of it to end the options.
        QTest::newRow("after --") << QByteArray("-week.zvl") << 'f' << QString();
        QTest::newRow("missing") << QByteArray("gone.zvl") << '-' << "No such file or directory";
        QTest::newRow("folder") << QByteArray("plans.zvl") << 'd' << "Is a directory";
        // Reading a pipe would hang the start.
        QTest::newRow("pipe") << QByteArray("fifo.zvl") << 'p' << "Not a regular file";
        // Kind n is a file that can be read but whose content is plain text, so the failure comes
        // from the format and not from the system.
        QTest::newRow("not a playlist") << QByteArray("notes.zvl") << 'n' << "is not a playlist file";
    }
    void start_file()
    {
        QFETCH(QByteArray, name);
        QFETCH(char, kind);
        QFETCH(QString, reason);
        if (kind == 'f')
            write_bytes(QString::fromLatin1(name), kWorkedExample);
        if (kind == 'd')
            QVERIFY(QDir().mkdir(QString::fromLatin1(name)));
        // The pipe is readable by its owner, so a refusal comes from what it is and not from its
        // permissions.
        if (kind == 'p')
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        if (kind == 'n')
            write_bytes(QString::fromLatin1(name), "just some notes\n");

        start(name.startsWith('-') ? QByteArrayList{"--", name} : QByteArrayList{name}, {"ttyS1"});
        // The argument is relative, but the window is expected to hold and report the absolute
        // path: week.zvl becomes the temporary directory, a slash and week.zvl.
        const QString full = QDir::currentPath() + u'/' + QString::fromLatin1(name);
        if (reason.isEmpty()) {
            QCOMPARE(form->items.count(), 2);
            // Opened at start, not by the user: there is nothing to undo.
            QVERIFY(!form->Undo1->isEnabled());
            QCOMPARE(form->item_at(1).text, std::string("Open daily 9-18"));
            QCOMPARE(form->lb_list->Count(), 2);
            // file_name holds bytes in the file system's encoding, so the expected path is encoded
            // before comparing.
            QCOMPARE(form->file_name, QFile::encodeName(full));
            QVERIFY(ui->boxes.empty());
        } else {
            // One box naming the file and why, then an empty window.
            QCOMPARE(ui->boxes.size(), size_t(1));
            // A format error reads "PATH is not a playlist file."; a system error reads "Unable to
            // read PATH: REASON."
            QCOMPARE(ui->boxes[0].text, kind == 'n' ? QStringLiteral("%1 %2.").arg(full, reason)
                                                    : QStringLiteral("Unable to read %1: %2.").arg(full, reason));
            ui->boxes.clear();
            QCOMPARE(form->items.count(), 0);
            QVERIFY(form->file_name.isEmpty());
            QVERIFY(form->isVisible());
        }
        QCOMPARE(ui->beeps, 0);
        // The file has no influence on the port: the usual choice is made whether it opened or
        // not.
        QCOMPARE(form->cport.Port(), QStringLiteral("ttyS1"));
    }

    void start_port_data()
    {
        QTest::addColumn<QByteArrayList>("args");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("greyed");
        QTest::newRow("listed name") << QByteArrayList{"--port", "ttyUSB0"} << "ttyUSB0" << "ttyUSB0" << 1 << "ttyUSB0";
        // A path that leads to a listed port is reduced to its listed name, so /dev/ttyUSB0
        // selects index 1 like ttyUSB0 does.
        QTest::newRow("path of a listed port")
            << QByteArrayList{"--port=/dev/ttyUSB0"} << "/dev/ttyUSB0" << "ttyUSB0" << 1 << "ttyUSB0";
        // Index -1 means that no list entry is selected; the combo box then shows its placeholder,
        // which carries the name and the note.
        QTest::newRow("unlisted name, absent")
            << QByteArrayList{"--port", "ttyACM93"} << "ttyACM93" << "ttyACM93" << -1 << "ttyACM93 (not present)";
    }
    void start_port()
    {
        QFETCH(QByteArrayList, args);
        QFETCH(QString, given);
        QFETCH(QString, port);
        QFETCH(int, selected);
        QFETCH(QString, greyed);
        start(args, {"ttyS1", "ttyUSB0"});
        // Given before the ports were listed, and again after.
        for (int round = 0; round < 2; ++round) {
            if (round == 1)
                form->set_start_port(given);
            // Giving the same port a second time must lead to the same state, so both rounds share
            // these checks.
            QCOMPARE(form->cport.Port(), port);
            QCOMPARE(form->ComComboBox1->currentIndex(), selected);
            // The placeholder is expected to be set for a listed port too, although Qt shows it
            // only while nothing is selected.
            QCOMPARE(form->ComComboBox1->placeholderText(), greyed); // greyed when not listed
            QVERIFY(!form->cport.Connected());
        }
    }

    void start_port_path_opens_on_connected()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        // The slave end of a pseudo-terminal stands in for a serial device. It is not in the port
        // list, so its full path has to be kept as the port name.
        start({"--port", pty.slavePath().toLocal8Bit()}, {"ttyS1"});
        QCOMPARE(form->cport.Port(), pty.slavePath());
        QVERIFY(!form->cport.Connected());
        // Six pixels from the left at half height lands on the box of the check box. Naming a port
        // does not open it; this click does.
        click(form->cbConnected, QPoint(6, form->cbConnected->height() / 2));
        QVERIFY(form->cport.Connected());
        // It holds that very device: nobody else can open it now.
        ComPort other;
        other.setPort(pty.slavePath());
        QVERIFY(message_of([&] { other.Open(); }).startsWith("Unable to open com port"));
    }

    // ---- arguments ----------------------------------------------------------

    void file_bytes_pass_unchanged()
    {
        // A lone 0xE9 followed by a space is not valid UTF-8, and 0xFF never is. Decoding the name
        // to a QString on the way would lose these bytes, and the file could not be found.
        const QByteArray name("caf\xe9 \xff.zvl");
        const zelta::CommandLine line = parse({"--port", "ttyUSB0", name});
        QCOMPARE(line.action, zelta::CommandLine::Action::Run);
        QCOMPARE(line.file.value(), name);
        QCOMPARE(line.port, QStringLiteral("ttyUSB0"));
    }

    void programs_answer_data()
    {
        // Holds the name of an environment variable, not a path; run_program() gets it as it
        // stands.
        QTest::addColumn<QByteArray>("program"); // the variable naming it
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("out"); // how standard output starts
        QTest::addColumn<QByteArray>("err"); // what standard error holds

        const QByteArray version = qgetenv("ZELTA_VERSION");
        // An unset variable reads as empty, and the version rows would then expect a line without
        // a version.
        QVERIFY(!version.isEmpty());
        const QByteArray usage = "Usage: zelta-control [--port PORT] [FILE]\n";
        QTest::newRow("help") << QByteArray("ZELTA_CONTROL") << QStringList{"--help"} << 0 << usage
                              << QByteArray();
        QTest::newRow("version") << QByteArray("ZELTA_CONTROL") << QStringList{"--version"} << 0
                                 << "zelta-control " + version + "\n" << QByteArray();
        // Qt's own option and its value must not be mistaken for a FILE or an unknown option.
        QTest::newRow("version after Qt's option")
            << QByteArray("ZELTA_CONTROL") << QStringList{"-platform", "offscreen", "--version"} << 0
            << "zelta-control " + version + "\n" << QByteArray();
        // Usage errors end with status 2 and leave standard output empty; the message, a blank
        // line and the usage go to standard error.
        QTest::newRow("unknown option") << QByteArray("ZELTA_CONTROL") << QStringList{"--bogus", "a.zvl"}
                                        << 2 << QByteArray() << "unknown option '--bogus'\n\n" + usage;
        QTest::newRow("two files") << QByteArray("ZELTA_CONTROL") << QStringList{"a.zvl", "b.zvl"} << 2
                                   << QByteArray() << "only one FILE can be opened\n\n" + usage;
        QTest::newRow("port without name") << QByteArray("ZELTA_CONTROL") << QStringList{"--port"} << 2
                                           << QByteArray() << "--port needs a value\n\n" + usage;

        QTest::newRow("zeltactl help") << QByteArray("ZELTACTL") << QStringList{"--help"} << 0
                                       << QByteArray("Usage: zeltactl") << QByteArray();
        QTest::newRow("zeltactl version") << QByteArray("ZELTACTL") << QStringList{"--version"} << 0
                                          << "zeltactl " + version + "\n" << QByteArray();
        QTest::newRow("zeltactl unknown option") << QByteArray("ZELTACTL") << QStringList{"--bogus"} << 2
                                                 << QByteArray() << QByteArray("unknown command '--bogus'");
        QTest::newRow("zeltactl two files") << QByteArray("ZELTACTL") << QStringList{"show", "a", "b"} << 2
                                            << QByteArray() << QByteArray("unexpected argument 'b'");
    }
    void programs_answer()
    {
        QFETCH(QByteArray, program);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const ZeltactlResult r = run_program(program.constData(), args);
        QCOMPARE(r.exit_code, code);
        // Any output starts with an empty array, so a row that expects no output needs an exact
        // comparison.
        if (out.isEmpty())
            QCOMPARE(r.out, QByteArray());
        else
            QVERIFY2(r.out.startsWith(out), r.out.constData());
        // An empty err is contained in whatever was written, so rows without one ask nothing of
        // standard error.
        QVERIFY2(r.err.contains(err), r.err.constData());
        // A version is one line and nothing else.
        if (args.last() == QLatin1String("--version"))
            QCOMPARE(r.out, out);
    }

    // Without a display the window program says what to do and ends with
    // status 1 (Qt alone aborts); what needs no display still works.
    void without_display_data()
    {
        QTest::addColumn<QString>("display"); // empty: DISPLAY not set
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("err");

        const QByteArray hint = "; run it on a desktop, set DISPLAY to a running X display, "
                                "or on a machine without one use: xvfb-run zelta-control\n";
        QTest::newRow("DISPLAY not set") << QString() << QStringList{} << 1
                                         << "zelta-control: no display: DISPLAY is not set" + hint;
        // The file does not exist either, yet the message is about the display alone.
        QTest::newRow("display not there") << QStringLiteral(":4711") << QStringList{"a.zvl"} << 1
                                           << "zelta-control: cannot open the display :4711" + hint;
        QTest::newRow("help") << QString() << QStringList{"--help"} << 0 << QByteArray();
        QTest::newRow("version") << QString() << QStringList{"--version"} << 0 << QByteArray();
        // Arguments are judged before the display: two files give status 2 and not the status 1 of
        // a missing display.
        QTest::newRow("usage error") << QString() << QStringList{"a.zvl", "b.zvl"} << 2
                                     << QByteArray("zelta-control: only one FILE can be opened\n");
    }
    void without_display()
    {
        QFETCH(QString, display);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QByteArray, err);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Any of these could give Qt a way to start: an X display, a Wayland display, or a
        // platform such as offscreen that needs neither.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        const ZeltactlResult r = run_program("ZELTA_CONTROL", args, {}, {}, env);
        QCOMPARE(r.exit_code, code);
        if (code == 1)
            QCOMPARE(r.err, err); // one line, nothing of Qt's
        else
            QVERIFY2(r.err.startsWith(err), r.err.constData());
    }

    // Output that cannot be written is a failure with its reason, as in zeltactl.
    void lost_output_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("help") << "--help";
        QTest::newRow("version") << "--version";
    }
    void lost_output()
    {
        QFETCH(QString, option);
        // Writes to /dev/full fail with "no space left on device". Buffered output may not fail
        // until it is flushed, so the program has to notice an error that late to end with status
        // 1.
        const ZeltactlResult r = run_program("ZELTA_CONTROL", {option}, {}, "/dev/full");
        QCOMPARE(r.exit_code, 1);
        QCOMPARE(r.err, QByteArray("zelta-control: cannot write to standard output: No space left on device\n"));
    }
};

// Makes a QApplication, which widgets need, and runs the private slots. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
