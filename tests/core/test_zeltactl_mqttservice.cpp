// zeltactl mqtt install|uninstall|status: the bridge's unit as systemd
// takes it, and what the (stand-in) service manager says of it.
#include "managerstandin.h"
#include "unitverify.h"
#include "zeltactl_run.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Replaces the file's content and then sets its mode, so the result does not depend on the umask.
// The default lets just the owner read it, which the password file needs: zeltactl refuses one
// with mode 0644. A short write counts as a failure too.
bool write_file(const QString& path, const QByteArray& bytes, QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.setPermissions(mode);
}

// A missing file and an empty one both give an empty array. That suits calls(), where no log means
// no call, but a test that cares about the difference has to ask QFile::exists() as well.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestZeltactlMqttService : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // The environment given to the programs that are run; the test process keeps its own. It lasts
    // from one test to the next, so a test that changes a variable has to put it back.
    QProcessEnvironment env_;

    QString path(const QString& name) const { return dir_.filePath(name); }
    // The unit of the user's own service manager, below the configuration folder that fresh()
    // renews. The system unit would be in /etc and is never written here.
    QString unit_file() const { return path("site/config/systemd/user/zelta-control-mqtt.service"); }
    QByteArray calls() const { return read_file(path("bin/calls")); }

    // The first argument is the name of an environment variable, not a path; initTestCase() makes
    // sure that ZELTACTL is set.
    ZeltactlResult run(const QStringList& args) { return run_program("ZELTACTL", args, {}, {}, env_); }

    // Fresh folders, the stand-in manager answering, and a bridge
    // configured with a password file only its user can read.
    void fresh(Manager manager = Manager::Active)
    {
        const QString root = path("site");
        use_fresh_folders(env_, root);
        QVERIFY(write_file(root + "/mqtt.pass", "secret\n"));
        const auto r = run({"mqtt", "configure", "--broker", "mqtt://127.0.0.1:1883", "--user", "zelta", "--password-file",
                            root + "/mqtt.pass"});
        // A failing check here returns from fresh(), not from the test that called it, which then
        // carries on and may report more failures after this one.
        QVERIFY2(r.exit_code == 0, r.err.constData());
        QVERIFY(write_manager_standins(path("bin"), manager));
        QFile::remove(path("bin/calls"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariable("ZELTACTL").isEmpty());
        env_ = QProcessEnvironment::systemEnvironment();
        // A known value for a variable the installed unit has to carry; refused_install() spoils
        // it to show that install checks it.
        env_.insert("TZ", "Europe/Prague");
        QDir().mkpath(path("bin"));
        env_.insert("PATH", path("bin") + ":" + env_.value("PATH"));
    }

    // --dry-run prints the unit that install writes, changing nothing;
    // systemd takes it as it stands.
    void dry_run_unit_data()
    {
        QTest::addColumn<bool>("system");
        QTest::newRow("user") << false;
        QTest::newRow("system") << true;
    }
    void dry_run_unit()
    {
        QFETCH(bool, system);
        // The unit is judged by systemd's own tool, so without that tool there is nothing to run
        // the last step with.
        if (QStandardPaths::findExecutable("systemd-analyze").isEmpty())
            QSKIP("systemd-analyze is missing (Debian: systemd)");
        fresh();
        // The system bridge has settings of its own, so they are configured separately. They land
        // below site/etc, which ZELTA_SYSTEM_CONFIG_DIR names, and root is not needed.
        if (system) // the machine's bridge, without a password (root's own file otherwise)
            QCOMPARE(run({"mqtt", "configure", "--system", "--broker", "mqtts://broker.example:8883"}).exit_code, 0);
        QStringList args{"mqtt", "install", "--dry-run"};
        if (system)
            args << "--system";
        const auto r = run(args);
        QVERIFY2(r.exit_code == 0, r.err.constData());
        // The system folder is the real one, but a dry run just names it.
        const QByteArray folder = system ? "/etc/systemd/system" : path("site/config/systemd/user").toUtf8();
        // The first line of the output is a comment with the path the unit would go to. It is
        // checked and cut off, and the rest is the unit itself.
        const QByteArray head = "# " + folder + "/zelta-control-mqtt.service\n";
        QVERIFY2(r.out.startsWith(head), r.out.constData());
        const QByteArray unit = r.out.mid(head.size());
        const QByteArray program = qgetenv("ZELTACTL");
        // The line breaks on both sides make this match a whole line, so an additional argument
        // after mqtt would be noticed. The same holds for the checks below.
        QVERIFY(unit.contains("\nExecStart=\"" + program + "\" mqtt" + (system ? " --system" : "") + "\n"));
        QVERIFY(unit.contains("\nRestart=always\nRestartSec=10\n"));
        // Zero turns off systemd's limit on starts. Otherwise a bridge that fails several times in
        // a row could be given up on despite Restart=always.
        QVERIFY(unit.contains("\nStartLimitIntervalSec=0\n"));
        // Must be there for the system unit and absent from the user's: a user's service manager
        // does not have the system's network-online.target.
        QCOMPARE(unit.contains("\nAfter=network-online.target\n"), system);
        // Each kind of manager starts its own target: multi-user.target at boot, default.target
        // when the user's manager comes up.
        QVERIFY(unit.contains(system ? "\nWantedBy=multi-user.target\n" : "\nWantedBy=default.target\n"));
        // The service reads the settings and signs that install read.
        QVERIFY(unit.contains("\nEnvironment=\"ZELTA_SYSTEM_CONFIG_DIR=" + path("site/etc").toUtf8() + "\"\n"));
        // The system service has no user's configuration folder to read, so this variable belongs
        // in the user's unit alone.
        QCOMPARE(unit.contains("\nEnvironment=\"XDG_CONFIG_HOME="), !system);
        // A dry run neither asks the manager nor leaves a unit behind.
        QVERIFY(calls().isEmpty());
        QVERIFY(!QFile::exists(unit_file()));

        // Saved under its real name, since systemd tells the type of a unit by the suffix of its
        // file.
        QVERIFY(write_file(path("zelta-control-mqtt.service"), unit));
        // An empty answer means that systemd had nothing to say about the unit, not even a
        // warning.
        const QByteArray said = verify_units(system, {path("zelta-control-mqtt.service")}, env_);
        QVERIFY2(said.isEmpty(), said.constData());
    }

    // install writes the unit of the dry run, enables and restarts it;
    // status then says it runs; uninstall takes it away.
    void install_status_uninstall()
    {
        fresh();
        // Taken before the install, so the plan cannot be a copy of what is already there.
        const QByteArray planned = run({"mqtt", "install", "--dry-run"}).out;
        const auto r = run({"mqtt", "install"});
        QVERIFY2(r.exit_code == 0, r.err.constData());
        QVERIFY(r.out.startsWith("installed " + unit_file().toUtf8() + "\n"));
        // Without lingering a user's services end when the user logs out, so install points to the
        // command that changes this.
        QVERIFY(r.out.contains("loginctl enable-linger"));
        // Skips the comment line with the path. What remains of the dry run is the unit and one
        // more line break, which is added to the file's content for the comparison.
        QCOMPARE(read_file(unit_file()) + '\n', planned.mid(planned.indexOf('\n') + 1));
        // The reload has to come first, or the manager would not know the new unit. Restart
        // instead of start makes a bridge that is already running take up the changed unit. More
        // calls may follow, so only the beginning is compared.
        QVERIFY2(calls().startsWith("systemctl --user daemon-reload\n"
                                    "systemctl --user enable zelta-control-mqtt.service\n"
                                    "systemctl --user restart zelta-control-mqtt.service\n"),
                 calls().constData());

        const auto status = run({"mqtt", "status"});
        QCOMPARE(status.exit_code, 0);
        // Ends before the user's name, which differs from machine to machine.
        QVERIFY2(status.out.startsWith("zelta-control-mqtt.service: installed, enabled, active (running)\n"
                                       "Running: installed, enabled, active; broker mqtt://127.0.0.1:1883\n"
                                       "Note: lingering is off for "),
                 status.out.constData());
    }

    // status: running, or not and why (exit 3), or settings it cannot
    // read (exit 1).
    void status_data()
    {
        // The Manager values go through the table as int, and status() casts them back.
        QTest::addColumn<int>("manager");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QByteArray>("settings"); // mqtt.ini written over, when given
        QTest::addColumn<int>("exit");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("running") << int(Manager::Active) << true << QByteArray() << 0
                                 << QByteArray("Running: installed, enabled, active; broker mqtt://127.0.0.1:1883\n");
        QTest::newRow("not installed") << int(Manager::Active) << false << QByteArray() << 3
                                       << QByteArray("Not running: the bridge's service is not installed\n");
        QTest::newRow("inactive") << int(Manager::Inactive) << true << QByteArray() << 3
                                  << QByteArray("Not running: zelta-control-mqtt.service is not active (inactive)\n");
        QTest::newRow("restarting") << int(Manager::Restarting) << true << QByteArray() << 3
                                    << QByteArray("Not running: the bridge ended and waits to be started again: why it ended "
                                                  "is in journalctl --user -u zelta-control-mqtt.service\n");
        QTest::newRow("no manager") << int(Manager::Unreachable) << true << QByteArray() << 3
                                    << QByteArray("Not running: No service manager answers for this user");
        // The service runs, yet the exit code is 1. A password key makes mqtt.ini unusable as a
        // whole, so even the broker it names is reported as not set.
        QTest::newRow("password in mqtt.ini") << int(Manager::Active) << true
                                              << QByteArray("[mqtt]\nbroker=\"mqtt://127.0.0.1\"\npassword=\"x\"\n") << 1
                                              << QByteArray("Running: installed, enabled, active; no broker set\n");
    }
    // The bridge is installed while the manager still answers as active, because an install needs
    // that. Only then do the row's settings and its manager take over, as if things had gone wrong
    // after a good install.
    void status()
    {
        QFETCH(int, manager);
        QFETCH(bool, installed);
        QFETCH(QByteArray, settings);
        QFETCH(int, exit);
        QFETCH(QByteArray, says);
        fresh();
        if (installed)
            QCOMPARE(run({"mqtt", "install"}).exit_code, 0);
        // Has to come after the install, which would refuse the settings with the password in
        // them.
        if (!settings.isEmpty())
            QVERIFY(write_file(path("site/config/zelta-control/mqtt.ini"), settings));
        QVERIFY(write_manager_standins(path("bin"), Manager(manager), true));
        const auto r = run({"mqtt", "status"});
        QCOMPARE(r.exit_code, exit);
        QVERIFY2(r.out.contains(says), r.out.constData());
        QVERIFY(!r.out.contains("lingering"));
        // That is systemctl's own wording for a manager it cannot reach; status has to say it in
        // its own words instead.
        QVERIFY(!r.out.contains("Failed to connect"));
        if (exit == 1)
            QVERIFY2(r.err.contains("password"), r.err.constData());
    }

    // An install that cannot run refuses with the reason and leaves
    // nothing behind: no unit (or the one from before, as it was).
    void refused_install_data()
    {
        // The setup names the one thing to break, and an empty setup leaves that to the manager.
        // The %1 in the expected text stands for the site folder.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("manager");
        QTest::addColumn<bool>("earlier"); // a unit installed before
        QTest::addColumn<QString>("says");
        QTest::addColumn<bool>("asked"); // the manager was asked at all
        QTest::newRow("no mqtt.ini") << "no mqtt.ini" << int(Manager::Active) << false
                                     << "Nothing was installed: there is no %1/config/zelta-control/mqtt.ini: set the broker "
                                        "first (zeltactl mqtt configure --broker URL)"
                                     << false;
        QTest::newRow("no broker") << "no broker" << int(Manager::Active) << false
                                   << "mqtt.ini cannot be used: no broker" << false;
        // With a unit from before, this row shows that a refusal because of the settings does not
        // touch it either.
        QTest::newRow("password file others read") << "mode 0644" << int(Manager::Active) << true
                                                   << "mqtt.ini cannot be used: The password file %1/mqtt.pass has mode 0644"
                                                   << false;
        QTest::newRow("password file missing") << "no password file" << int(Manager::Active) << false
                                               << "Unable to read the password file %1/mqtt.pass" << false;
        QTest::newRow("password in mqtt.ini") << "password key" << int(Manager::Active) << false
                                              << "mqtt.ini cannot be used: " << false;
        QTest::newRow("CA file missing") << "no ca file" << int(Manager::Active) << false
                                         << "Unable to read the CA file %1/ca.pem" << false;
        QTest::newRow("a variable no unit can hold") << "tz" << int(Manager::Active) << false
                                                     << "cannot be named in a systemd unit: it holds the control character 0x1B"
                                                     << false;
        // Here the unit was written before the manager said no, so install has to take it back and
        // say so.
        QTest::newRow("manager refuses") << "" << int(Manager::Refuses) << false
                                         << "The service manager refused the bridge's service (systemctl enable "
                                            "zelta-control-mqtt.service): Failed to enable unit: Access denied: "
                                            "Nothing was installed: the bridge's unit is removed again."
                                         << true;
        QTest::newRow("manager refuses, unit from before") << "" << int(Manager::Refuses) << true
                                                           << "Nothing was changed: the bridge's unit from before is back."
                                                           << true;
        // Differs from the rows with bad settings in that the manager is called: its absence shows
        // only when it is asked.
        QTest::newRow("no manager") << "" << int(Manager::Unreachable) << false
                                    << "No service manager answers for this user" << true;
    }
    // Starts from a configuration that works and spoils one thing, so the reason in the message
    // can come from that alone. Afterwards the unit file must be as before: absent, or the earlier
    // one byte for byte.
    void refused_install()
    {
        QFETCH(QString, setup);
        QFETCH(int, manager);
        QFETCH(bool, earlier);
        QFETCH(QString, says);
        QFETCH(bool, asked);
        fresh();
        const QString root = path("site");
        const QString ini = root + "/config/zelta-control/mqtt.ini";
        // Deliberately unlike anything install writes, so an earlier unit that was overwritten
        // cannot be mistaken for one that was kept or put back.
        const QByteArray before = "# a unit from before\n[Service]\nExecStart=/bin/true\n";
        QDir().mkpath(QFileInfo(unit_file()).path());
        if (earlier)
            QVERIFY(write_file(unit_file(), before, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        if (setup == "no mqtt.ini")
            QVERIFY(QFile::remove(ini));
        else if (setup == "no broker")
            QVERIFY(write_file(ini, "[mqtt]\nprefix=\"zelta\"\n"));
        else if (setup == "mode 0644")
            QVERIFY(QFile::setPermissions(root + "/mqtt.pass", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        else if (setup == "no password file")
            QVERIFY(QFile::remove(root + "/mqtt.pass"));
        else if (setup == "password key")
            QVERIFY(write_file(ini, read_file(ini) + "password=\"secret\"\n"));
        else if (setup == "no ca file")
            QVERIFY(write_file(ini, read_file(ini) + "ca_file=\"" + root.toUtf8() + "/ca.pem\"\n"));
        QVERIFY(write_manager_standins(path("bin"), Manager(manager)));
        // The environment is put back right after the run and before the checks. A failing check
        // ends the function, and the broken TZ would otherwise stay in env_ for the rows that
        // follow.
        const QProcessEnvironment kept = env_;
        if (setup == "tz")
            env_.insert("TZ", "Europe/Prague\x1b");

        const auto r = run({"mqtt", "install"});
        env_ = kept;
        QCOMPARE(r.exit_code, 1);
        QVERIFY2(r.err.contains(QString(says).replace("%1", root).toUtf8()), r.err.constData());
        QVERIFY(!r.err.contains("Failed to connect"));
        // The refusal belongs on the error output; standard output must not contain anything that
        // reads like success.
        QVERIFY(!r.out.contains("installed"));
        QCOMPARE(read_file(unit_file()), earlier ? before : QByteArray());
        // Needed besides the comparison of content, because read_file() gives the same empty
        // result for a missing file and an empty one.
        QCOMPARE(QFile::exists(unit_file()), earlier);
        // Bad settings must be found before the manager is asked for anything, so in those rows
        // the log stays empty.
        QCOMPARE(!calls().isEmpty(), asked);
        // After taking its unit back, install has to reload once more, or the manager would go on
        // with the unit it read before.
        if (manager == int(Manager::Refuses))
            QVERIFY2(calls().endsWith("systemctl --user daemon-reload\n"), calls().constData());
    }

    // uninstall stops, disables and removes the unit; once it is gone,
    // there is nothing to remove.
    void uninstall()
    {
        fresh();
        QCOMPARE(run({"mqtt", "install"}).exit_code, 0);
        // Forgets the calls of the install, so the comparison below can be exact and covers the
        // uninstall alone.
        QFile::remove(path("bin/calls"));
        const auto r = run({"mqtt", "uninstall"});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, "removed " + unit_file().toUtf8() + "\n");
        QVERIFY(!QFile::exists(unit_file()));
        // With --now, disable also stops the running bridge. The reload is the last call, so that
        // the manager lets go of the unit.
        QCOMPARE(calls(), QByteArray("systemctl --user disable --now zelta-control-mqtt.service\n"
                                     "systemctl --user daemon-reload\n"));
        // A second uninstall is answered calmly, not with an error about a missing file.
        QCOMPARE(run({"mqtt", "uninstall"}).out, QByteArray("nothing was installed\n"));
    }

    void usage_errors_data()
    {
        // Options are checked for each action: install knows --dry-run, while status changes
        // nothing and refuses it.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("says");
        QTest::newRow("status --dry-run") << QStringList{"mqtt", "status", "--dry-run"} << QByteArray("--dry-run");
        QTest::newRow("install extra") << QStringList{"mqtt", "install", "now"} << QByteArray("unexpected argument 'now'");
    }
    void usage_errors()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, says);
        // The configuration is valid, so exit code 2 can come from the arguments alone.
        fresh();
        const auto r = run(args);
        QCOMPARE(r.exit_code, 2);
        QVERIFY2(r.err.contains(says), r.err.constData());
        // A wrong command line must be turned down before the manager hears of it.
        QVERIFY(calls().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestZeltactlMqttService)
#include "test_zeltactl_mqttservice.moc"
