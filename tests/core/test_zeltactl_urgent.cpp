// zeltactl urgent: a message on signs until a set end, then the schedule
// again; on pseudo-terminals, in Prague's time, with --at as the present.
#include "link/comport.h"
#include "managerstandin.h"
#include "ptypair.h"
#include "signs/schedule.h"
#include "signs/urgent.h"
#include "zeltactl_run.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Entries of the first mode with the default settings, as urgent makes them.
QByteArray playlist_file(const QList<QByteArray>& texts)
{
    QByteArray file = "[info]\r\nsig=ZELTA\r\nicount=" + QByteArray::number(texts.size()) + "\r\n";
    for (int i = 0; i < texts.size(); ++i)
        file += "[TxItem(0x" + QByteArray::number(i, 16) + ")]\r\nText=" + texts[i]
                + "\r\nMode=0\r\nSpeed=0\r\nDuration=0\r\nBlink=0\r\n";
    return file;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A Monday, years ahead of any clock that runs the tests: list and the
// timer look from the real present.
const QString kAt = QStringLiteral("2030-01-07 13:00");

} // namespace

class TestZeltactlUrgent : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QProcessEnvironment env_;
    PtyPair shop_, platform_;

    QString path(const QString& name) const { return dir_.filePath(name); }

    ZeltactlResult run(const QStringList& args) { return run_program("ZELTACTL", args, {}, {}, env_); }

    bool ok(const QStringList& args)
    {
        const auto r = run(args);
        if (r.exit_code != 0)
            qWarning("%s: %d %s", qPrintable(args.join(' ')), r.exit_code, r.err.constData());
        return r.exit_code == 0;
    }

    // What encode sends of a playlist file.
    QByteArray encoded(const QString& file, bool fit = false)
    {
        QStringList args{"encode", file};
        if (fit)
            args << "--fit";
        return run(args).out;
    }

    // Two signs on pseudo-terminals: the shop window shows open.zvl by
    // default, platform 2 lunch.zvl from 11:00 to 15:00 on weekdays.
    void fresh(const QString& name)
    {
        const QString root = path(name);
        use_fresh_folders(env_, root);
        QVERIFY(ok({"sign", "add", "Shop window", "--port", shop_.slavePath()}));
        QVERIFY(ok({"sign", "add", "Platform 2", "--port", platform_.slavePath()}));
        QVERIFY(ok({"schedule", "default", "Shop window", path("open.zvl")}));
        QVERIFY(ok({"schedule", "add", "Platform 2", path("lunch.zvl"), "--days", "mon-fri", "--from", "11:00", "--to", "15:00"}));
        shop_.read(0, 100);
        platform_.read(0, 100);
    }

    QStringList urgent(const QStringList& rest) { return QStringList{"urgent", "--at", kAt} + rest; }

    // A programme larger than a pseudo-terminal holds unread: its send
    // waits for the reader.
    QString big_programme()
    {
        QList<QByteArray> texts;
        for (int i = 0; i < 100; ++i)
            texts << QByteArray(2000, 'k');
        const QString file = path("big.zvl");
        return write_file(file, playlist_file(texts)) ? file : QString();
    }

    // Whether some sign's record of this test reads "sending" in time.
    bool wait_for_sending(const QString& name)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QDirIterator it(path(name) + "/state", {"*.ini"}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext())
                if (read_file(it.next()).contains("state=\"sending\""))
                    return true;
            QTest::qWait(20);
        }
        return false;
    }

    // Starts an urgent send of the big programme to the shop window, and
    // returns once its record says "sending".
    bool start_big(QProcess& send, const QString& name)
    {
        const QString file = big_programme();
        send.setProcessEnvironment(env_);
        send.start(qEnvironmentVariable("ZELTACTL"), urgent({"--sign", "Shop window", file, "--for", "1h", "--as-is"}));
        return !file.isEmpty() && send.waitForStarted() && wait_for_sending(name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariable("ZELTACTL").isEmpty());
        QVERIFY(shop_.ok() && platform_.ok());
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("TZ", "Europe/Prague");
        QDir().mkpath(path("bin"));
        QVERIFY(write_manager_standins(path("bin"), Manager::Active));
        env_.insert("PATH", path("bin") + ":" + env_.value("PATH"));
        QVERIFY(write_file(path("open.zvl"), playlist_file({"Open"})));
        QVERIFY(write_file(path("lunch.zvl"), playlist_file({"Lunch"})));
        // "Zavřeno do 14:00" in the display's code page.
        QVERIFY(write_file(path("closed.zvl"), playlist_file({"Zav\xF8" "eno do 14:00"})));
    }

    void durations_and_ends_data()
    {
        QTest::addColumn<QString>("kind"); // for or until
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("end"); // local, empty: refused
        QTest::newRow("minutes") << "for" << "15m" << "2030-01-07 13:15";
        QTest::newRow("hours and minutes") << "for" << "1h30m" << "2030-01-07 14:30";
        QTest::newRow("a week") << "for" << "168h" << "2030-01-14 13:00";
        QTest::newRow("over a week") << "for" << "168h1m" << "";
        QTest::newRow("nothing") << "for" << "0m" << "";
        QTest::newRow("minutes first") << "for" << "30m1h" << "";
        QTest::newRow("no unit") << "for" << "90" << "";
        QTest::newRow("a clock today") << "until" << "14:00" << "2030-01-07 14:00";
        QTest::newRow("a clock passed: tomorrow") << "until" << "12:59" << "2030-01-08 12:59";
        QTest::newRow("now: tomorrow") << "until" << "13:00" << "2030-01-08 13:00";
        QTest::newRow("date and time") << "until" << "2030-01-09 08:15" << "2030-01-09 08:15";
        QTest::newRow("past") << "until" << "2030-01-07 12:00" << "";
        QTest::newRow("too far") << "until" << "2030-01-14 13:01" << "";
        QTest::newRow("a date alone") << "until" << "2030-01-08" << "";
        QTest::newRow("no time") << "until" << "25:00" << "";
    }
    void durations_and_ends()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, end);
        const QTimeZone zone("Europe/Prague");
        const int64_t now = *zelta::parse_local_time(kAt, zone);
        std::optional<int64_t> until;
        if (kind == "for") {
            if (const auto d = zelta::parse_urgent_duration(text))
                until = now + *d;
        } else {
            until = zelta::parse_urgent_until(text, now, zone);
        }
        if (until && !zelta::urgent_end_problem(*until, now).isEmpty())
            until.reset();
        QCOMPARE(until.has_value(), !end.isEmpty());
        if (until)
            QCOMPARE(zelta::local_time(zone, *until).toString("yyyy-MM-dd HH:mm"), end);
        // zeltactl refuses the same, before anything is sent.
        if (end.isEmpty()) {
            fresh("refused");
            const auto r = run(urgent({"--all-signs", "--text", "x", "--" + kind, text}));
            QCOMPARE(r.exit_code, 2);
            QCOMPARE(shop_.read(0, 200), QByteArray());
        }
    }

    // Options given wrongly are usage errors, said before anything is sent;
    // an end or --at counts once, an empty one too.
    void option_errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("--for twice") << QStringList{"--all-signs", "--text", "x", "--for", "15m", "--for", "30m"}
                                     << QByteArray("give --for once");
        QTest::newRow("--until twice, the first empty")
            << QStringList{"--all-signs", "--text", "x", "--until", "", "--until", "14:00"} << QByteArray("give --until once");
        QTest::newRow("--at again, as --at=") << QStringList{"--all-signs", "--text", "x", "--for", "15m", "--at=2030-01-07 13:05"}
                                              << QByteArray("give --at once");
        QTest::newRow("a value missing") << QStringList{"--all-signs", "--for", "15m", "--text"}
                                         << QByteArray("option --text needs a value");
        QTest::newRow("unknown option") << QStringList{"--all-signs", "--text", "x", "--for", "15m", "--soon"}
                                        << QByteArray("unknown option '--soon'");
    }
    void option_errors()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, said);
        fresh("options");
        const auto r = run(urgent(args));
        QCOMPARE(r.exit_code, 2);
        QCOMPARE(r.err, "zeltactl: urgent: " + said + "\nTry 'zeltactl urgent --help'.\n");
        QCOMPARE(r.out, QByteArray());
        QCOMPARE(shop_.read(0, 200), QByteArray());
        QCOMPARE(platform_.read(0, 0), QByteArray());
    }

    // One text to two signs: each gets encode's bytes of its one-entry
    // playlist, fitted; apply leaves both alone until the end, then sends
    // each its due playlist.
    void two_signs_until_the_end()
    {
        fresh("two");
        auto r = run(urgent({"--sign", "Shop window", "--sign", "Platform 2", "--text", "Zavřeno do 14:00", "--until", "14:00"}));
        QCOMPARE(r.exit_code, 0);
        // Each line as its sign ends, in either order.
        QVERIFY(r.out.contains("Shop window: urgent message until 14:00\n"));
        QVERIFY(r.out.contains("Platform 2: urgent message until 14:00\n"));
        // Nothing installed ends it: said at once, with the way to end it.
        QVERIFY2(r.err.contains("nothing will end these messages unattended; end them with: zeltactl urgent clear "
                                "--sign 'Shop window' --sign 'Platform 2'"),
                 r.err.constData());
        const QByteArray sent = encoded(path("closed.zvl"), true);
        QVERIFY(!sent.contains("\xF8")); // fitted
        QCOMPARE(shop_.read(sent.size(), 10000), sent);
        QCOMPARE(platform_.read(sent.size(), 10000), sent);

        r = run({"schedule", "apply", "--at", "2030-01-07 13:59"});
        QCOMPARE(r.exit_code, 0);
        QVERIFY2(r.out.contains("Shop window: urgent message until 14:00\n"), r.out.constData());
        QVERIFY(r.out.contains("Platform 2: urgent message until 14:00\n"));
        QCOMPARE(shop_.read(0, 300) + platform_.read(0, 300), QByteArray());

        r = run({"schedule", "now", "Shop window", "--at", "2030-01-07 13:30"});
        QVERIFY2(r.out.startsWith("Shop window: urgent message until 14:00, then " + path("open.zvl").toUtf8()), r.out.constData());
        r = run({"schedule", "week", "Platform 2", "--at", "2030-01-07"});
        QVERIFY2(r.out.contains("  urgent message until Mon 2030-01-07 14:00"), r.out.constData());
        r = run({"sign", "status"});
        QVERIFY2(r.out.contains("; urgent message until 2030-01-07 14:00, then the schedule"), r.out.constData());

        r = run({"schedule", "apply", "--at", "2030-01-07 14:00"});
        QCOMPARE(r.exit_code, 0);
        QVERIFY2(r.out.contains("Shop window: sent open.zvl (1 entry)\n"), r.out.constData());
        QVERIFY(r.out.contains("Platform 2: sent lunch.zvl (1 entry)\n"));
        const QByteArray open = encoded(path("open.zvl"), true), lunch = encoded(path("lunch.zvl"), true);
        QCOMPARE(shop_.read(open.size(), 10000), open);
        QCOMPARE(platform_.read(lunch.size(), 10000), lunch);
    }

    // A send that fails leaves the message in force: apply sends it again
    // (not the schedule's playlist), once.
    void a_failed_send_is_sent_again()
    {
        fresh("failed");
        QVERIFY(write_file(path("two.zvl"), playlist_file({"Fire drill", "East exit"})));
        {
            ComPort holder;
            holder.setPort(shop_.slavePath());
            holder.Open();
            const auto r = run(urgent({"--sign", "Shop window", path("two.zvl"), "--for", "1h"}));
            QCOMPARE(r.exit_code, 75);
            QVERIFY2(r.out.startsWith("Shop window: cannot send the urgent message: "), r.out.constData());
            QVERIFY(r.out.endsWith("; the schedule sends it again until 14:00\n"));
        }
        auto r = run({"schedule", "apply", "--at", "2030-01-07 13:10"});
        QCOMPARE(r.exit_code, 0);
        QVERIFY2(r.out.contains("Shop window: sent the urgent message again (until "), r.out.constData());
        const QByteArray sent = encoded(path("two.zvl"), true);
        QCOMPARE(shop_.read(sent.size(), 10000), sent);
        r = run({"schedule", "apply", "Shop window", "--at", "2030-01-07 13:20"});
        QCOMPARE(r.out, QByteArray("Shop window: urgent message until 14:00\n"));
        QCOMPARE(shop_.read(0, 300), QByteArray());
        // A text that breaks the programme goes nowhere with --refuse.
        r = run(urgent({"--sign", "Shop window", "--text", "Kaše došla", "--for", "1h", "--refuse"}));
        QCOMPARE(r.exit_code, 1);
        QVERIFY2(r.err.contains("zeltactl: urgent: row 1: "), r.err.constData());
        QCOMPARE(shop_.read(0, 300), QByteArray());
    }

    // Killed midway, the message is still in force: apply sends it again,
    // whole, until its end, and only then the due playlist.
    void killed_mid_send_is_sent_again()
    {
        fresh("killed");
        QProcess send;
        QVERIFY(start_big(send, "killed"));
        ::kill(pid_t(send.processId()), SIGKILL);
        QVERIFY(send.waitForFinished(5000));
        while (!shop_.read(0, 200).isEmpty()) {
        }

        QProcess again;
        again.setProcessEnvironment(env_);
        again.start(qEnvironmentVariable("ZELTACTL"), {"schedule", "apply", "Shop window", "--at", "2030-01-07 13:30"});
        const QByteArray want = encoded(path("big.zvl"));
        QCOMPARE(shop_.read(int(want.size()), 20000), want);
        QVERIFY(again.waitForFinished(20000));
        QCOMPARE(again.exitCode(), 0);
        const QByteArray said = again.readAllStandardOutput();
        QVERIFY2(said.contains("Shop window: sent the urgent message again (until 2030-01-07 14:00)"), said.constData());

        const auto r = run({"schedule", "apply", "Shop window", "--at", "2030-01-07 14:00"});
        QCOMPARE(r.out, QByteArray("Shop window: sent open.zvl (1 entry)\n"));
        const QByteArray open = encoded(path("open.zvl"), true);
        QCOMPARE(shop_.read(open.size(), 10000), open);
    }

    // SIGINT stops an urgent send as it stops send: after the entry being
    // written, with the end byte; 130, and a line saying how many went out.
    // The message stays in force.
    void sigint_stops_the_send()
    {
        fresh("sigint");
        QProcess send;
        QVERIFY(start_big(send, "sigint"));
        // An entry under way first: a stop before the first entry ends the
        // programme at once, which is not what this looks at.
        QVERIFY(shop_.waitOutputQueued(2100, 10000));
        ::kill(pid_t(send.processId()), SIGINT);
        QByteArray got;
        while (send.state() != QProcess::NotRunning) {
            got += shop_.read(0, 0);
            send.waitForFinished(20);
        }
        got += shop_.read(0, 200);
        QCOMPARE(send.exitStatus(), QProcess::NormalExit);
        QCOMPARE(send.exitCode(), 130);
        const QByteArray err = send.readAllStandardError();
        QVERIFY2(err.contains("zeltactl: urgent: stopped by SIGINT: ") && err.contains(" of 100 entries sent\n"), err.constData());
        const QByteArray whole = encoded(path("big.zvl"));
        QVERIFY(got.size() < whole.size());
        QVERIFY(got.endsWith(whole.right(2)));
        const auto r = run({"sign", "status", "Shop window"});
        QVERIFY2(r.out.contains("Shop window: shows big.zvl (only ") || r.out.contains("incomplete"), r.out.constData());
        QVERIFY(r.out.contains("urgent message until 2030-01-07 14:00"));
        // A send by hand replaces it, and so ends it.
        QVERIFY(ok({"send", "--sign", "Shop window", path("open.zvl")}));
        shop_.read(0, 200);
        QCOMPARE(run({"urgent", "list", "--at", kAt}).out, QByteArray("no urgent message in force\n"));
    }

    // A newer message replaces the older whole (its text and its end);
    // list shows what is in force, clear ends it and sends the due playlist.
    void replace_list_and_clear()
    {
        fresh("replace");
        QVERIFY(ok(urgent({"--all-signs", "--text", "Soup sold out", "--until", "2030-01-07 16:00"})));
        QVERIFY(ok(urgent({"--sign", "Shop window", "--text", "Closed", "--text", "Back at 13:30", "--for", "30m"})));
        shop_.read(0, 500);
        platform_.read(0, 500);
        auto r = run({"urgent", "list", "--json", "--at", kAt});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, QByteArray("{\"urgent\": [{\"sign\": \"Shop window\", \"until\": \"2030-01-07T13:30\", \"texts\": [\"Closed\", \"Back at 13:30\"]},\n"
                                   "  {\"sign\": \"Platform 2\", \"until\": \"2030-01-07T16:00\", \"texts\": [\"Soup sold out\"]}]}\n"));
        // Past its end a message is in no list.
        r = run({"urgent", "list", "--at", "2030-01-07 13:30"});
        QCOMPARE(r.out, QByteArray("Platform 2: until 2030-01-07 16:00: Soup sold out\n"));
        r = run({"schedule", "apply", "--at", "2030-01-07 13:45"});
        QVERIFY2(r.out.contains("Shop window: sent open.zvl (1 entry)\n"), r.out.constData());
        QVERIFY(r.out.contains("Platform 2: urgent message until 16:00\n"));

        r = run({"urgent", "clear", "--all-signs", "--at", "2030-01-07 13:50"});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, QByteArray("Shop window: no urgent message\nPlatform 2: urgent message ended\nPlatform 2: sent lunch.zvl (1 entry)\n"));
        const QByteArray lunch = encoded(path("lunch.zvl"), true);
        QVERIFY(platform_.read(0, 3000).endsWith(lunch));
        QCOMPARE(run({"urgent", "list"}).out, QByteArray("no urgent message in force\n"));
        // Nothing due after a clear: a line says so.
        QVERIFY(ok(urgent({"--sign", "Platform 2", "--text", "Late", "--for", "8h"})));
        r = run({"urgent", "clear", "--sign", "Platform 2", "--at", "2030-01-07 16:00"});
        QCOMPARE(r.out, QByteArray("Platform 2: urgent message ended\nPlatform 2: nothing due\n"));
    }

    // The installed timer carries each end (a schedule with only a default
    // gets a timer for it), systemd takes the line, and it goes at clear.
    void the_timer_carries_the_end()
    {
        fresh("timer");
        QVERIFY(ok({"schedule", "remove", "Platform 2", "1"}));
        QVERIFY(ok({"schedule", "install"}));
        const QString timer = path("timer/config/systemd/user/zelta-control-schedule.timer");
        QVERIFY(!QFile::exists(timer)); // a default alone never changes
        QFile::remove(path("bin/calls"));
        const auto r = run(urgent({"--sign", "Shop window", "--text", "Closed", "--until", "14:00"}));
        QCOMPARE(r.exit_code, 0);
        QVERIFY2(!r.err.contains("unattended"), r.err.constData());
        const QByteArray units = read_file(timer);
        QVERIFY2(units.contains("\nOnCalendar=2030-01-07 14:00:00\n") && units.contains("\nPersistent=true\n"), units.constData());
        QVERIFY2(read_file(path("bin/calls")).contains("systemctl --user enable --now zelta-control-schedule.path zelta-control-schedule.timer\n"),
                 read_file(path("bin/calls")).constData());
        if (!QStandardPaths::findExecutable("systemd-analyze").isEmpty()) {
            QProcess calendar;
            calendar.setProcessEnvironment(env_);
            calendar.start("systemd-analyze", {"calendar", "2030-01-07 14:00:00"});
            QVERIFY(calendar.waitForFinished(30000));
            QVERIFY2(calendar.exitCode() == 0 && calendar.readAll().contains("Next elapse: Mon 2030-01-07 14:00:00 CET"),
                     "systemd-analyze calendar refused the end");
        }
        QVERIFY(ok({"urgent", "clear", "--sign", "Shop window", "--at", "2030-01-07 13:30"}));
        QVERIFY(!QFile::exists(timer));

        // A message whose end has passed leaves the record, its programme
        // and the timer at the next apply.
        QVERIFY(ok({"urgent", "--at", "2020-01-06 10:00", "--sign", "Shop window", "--text", "Closed", "--for", "1h"}));
        const QString kept = path("timer/state/zelta-control/urgent/Shop window.zvl");
        QVERIFY(QFile::exists(kept));
        QFile::remove(path("bin/calls"));
        QVERIFY(ok({"schedule", "apply", "Shop window"}));
        QVERIFY(!QFile::exists(kept));
        QVERIFY(!read_file(path("timer/state/zelta-control/signs/Shop window.ini")).contains("urgent_until"));
        QVERIFY(read_file(path("bin/calls")).contains("systemctl --user daemon-reload\n"));

        // A manager that does not answer ends nothing: said at once.
        QVERIFY(write_manager_standins(path("bin"), Manager::Unreachable));
        const auto silent = run(urgent({"--sign", "Shop window", "--text", "Closed", "--for", "1h"}));
        QVERIFY(write_manager_standins(path("bin"), Manager::Active));
        QCOMPARE(silent.exit_code, 0);
        QVERIFY2(silent.err.contains("nothing will end this message unattended; end it with: zeltactl urgent clear --sign 'Shop window'"),
                 silent.err.constData());
    }
};

QTEST_GUILESS_MAIN(TestZeltactlUrgent)
#include "test_zeltactl_urgent.moc"
