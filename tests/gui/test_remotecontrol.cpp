// Signs > Remote Control... through the real widgets: the bridge's settings
// written as zeltactl mqtt configure writes them, refused with the same
// reasons, the connection tested against a real mosquitto off the GUI
// thread, and the bridge's service ticked only when the manager runs it.
#include "app/form1.h"
#include "app/language.h"
#include "app/offthread.h"
#include "app/remotecontrol.h"
#include "signs/mqttsettings.h"
#include "signs/systemd.h"
#include "view/warningmark.h"

#include "fakeui.h"
#include "managerstandin.h"
#include "mosquitto.h"
#include "zeltactl_run.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>
#include <sys/stat.h>

namespace {

bool write_file(const QString& path, const QByteArray& bytes, int mode = 0600)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString user_ini() { return QFile::decodeName(zelta::mqtt_settings_path(zelta::SignPlace::User)); }
QString unit_file() { return QFile::decodeName(zelta::unit_folder(false)) + QStringLiteral("/zelta-control-mqtt.service"); }

} // namespace

class TestRemoteControl : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    Mosquitto broker{dir.path()};
    std::unique_ptr<FakeUi> ui;

    QString path(const QString& name) const { return dir.filePath(name); }

    void fill(zelta::RemoteControlDialog& d, const QString& url, const QString& user, const QString& password_file)
    {
        d.broker->setText(url);
        d.user->setText(user);
        d.password_file->setText(password_file);
    }

    // Waits for the dialog's first look at the service.
    static bool settled(zelta::RemoteControlDialog& d)
    {
        return QTest::qWaitFor([&] { return !d.busy(); }, 20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        use_folders_under(dir.path());
        QDir().mkpath(path("locks"));
        // systemctl and loginctl are stand-ins (a manager that cannot be
        // reached unless a test says otherwise); zeltactl is this build's.
        QDir().mkpath(path("bin"));
        QVERIFY(write_manager_standins(path("bin"), Manager::Unreachable));
        qputenv("PATH", QFile::encodeName(path("bin")) + ':' + QFile::encodeName(QFileInfo(qEnvironmentVariable("ZELTACTL")).path())
                            + ':' + qgetenv("PATH"));
        QVERIFY(broker.start({{"zelta", "bridge-pass"}}, "user zelta\ntopic readwrite zelta/#\n"));
        QVERIFY(write_file(path("bridge-pass"), "bridge-pass\n"));
        QVERIFY(write_file(path("wrong-pass"), "not-this-one\n"));
        QVERIFY(write_file(path("open-pass"), "bridge-pass\n", 0644));
        ui = std::make_unique<FakeUi>();
    }
    void cleanupTestCase()
    {
        ui.reset();
        broker.stop();
    }
    void init()
    {
        QVERIFY(write_manager_standins(path("bin"), Manager::Unreachable));
        QFile::remove(user_ini());
        ui->boxes.clear();
    }

    // OK writes what zeltactl mqtt configure would; what the dialog does not
    // show (the prefixes, the client id) stays as the file had it, and the
    // dialog opens again with it.
    void saved_and_read_again()
    {
        QVERIFY(write_file(user_ini(), "[mqtt]\nbroker=mqtt://old.lan\nprefix=shop-3\ndiscovery_prefix=\nclient_id=till\n", 0644));
        {
            zelta::RemoteControlDialog d;
            QVERIFY(settled(d));
            QCOMPARE(d.broker->text(), QStringLiteral("mqtt://old.lan"));
            fill(d, broker.url(), "zelta", QString());
            ui->open_answers << path("bridge-pass");
            QTest::mouseClick(d.browse, Qt::LeftButton);
            QCOMPARE(d.password_file->text(), path("bridge-pass"));
            QTest::mouseClick(d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
            QCOMPARE(d.result(), int(QDialog::Accepted));
        }
        QCOMPARE(ui->boxes.size(), size_t(0));
        const zelta::MqttSettings s = zelta::read_mqtt_settings(zelta::SignPlace::User);
        QCOMPARE(s.broker, broker.url());
        QCOMPARE(s.user, QStringLiteral("zelta"));
        QCOMPARE(s.password_file, QFile::encodeName(path("bridge-pass")));
        QCOMPARE(s.prefix, QStringLiteral("shop-3"));
        QCOMPARE(s.discovery_prefix, QString());
        QCOMPARE(s.client_id, QStringLiteral("till"));
        QVERIFY(!read_file(user_ini()).contains("bridge-pass\n")); // the path, never the password
        zelta::RemoteControlDialog again;
        QVERIFY(settled(again));
        QCOMPARE(again.password_file->text(), path("bridge-pass"));
    }

    // A file the bridge cannot use (a password kept in it) is named with
    // why; OK writes it anew from the fields, without the password.
    void unusable_file_written_anew()
    {
        QVERIFY(write_file(user_ini(), "[mqtt]\nbroker=mqtt://old.lan\npassword=secret\n", 0644));
        zelta::RemoteControlDialog d;
        QVERIFY(settled(d));
        QVERIFY2(d.test_said->text().contains("a password is not kept in this file"), qPrintable(d.test_said->text()));
        QVERIFY(d.test_said->text().contains("OK writes the file anew"));
        fill(d, broker.url(), "zelta", path("bridge-pass"));
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(zelta::read_mqtt_settings(zelta::SignPlace::User).broker, broker.url());
        QVERIFY(!read_file(user_ini()).contains("secret"));
    }

    // Where the window may write the machine's settings (here: a folder of
    // the test's), it offers them; they go there and the user's stay.
    void machine_settings()
    {
        zelta::RemoteControlDialog d;
        QVERIFY(settled(d));
        QVERIFY(!d.place_choice->isHidden());
        d.place_choice->setCurrentIndex(1);
        QVERIFY(settled(d));
        QCOMPARE(d.place(), zelta::SignPlace::Machine);
        fill(d, QStringLiteral("mqtts://central.example:8884"), "site-7", path("bridge-pass"));
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(zelta::read_mqtt_settings(zelta::SignPlace::Machine).broker, QStringLiteral("mqtts://central.example:8884"));
        QVERIFY(!QFile::exists(user_ini()));
        QFile::remove(QFile::decodeName(zelta::mqtt_settings_path(zelta::SignPlace::Machine)));
    }

    void refused_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("said");
        QTest::newRow("no broker") << "" << "" << "" << "Give the broker";
        QTest::newRow("not a broker URL") << "http://broker.lan" << "" << "" << "is no broker URL";
        QTest::newRow("password in the URL") << "mqtt://zelta:secret@broker.lan" << "" << "" << "holds a user or password";
        QTest::newRow("others can read the file") << "mqtt://broker.lan" << "zelta" << "open-pass" << "has mode 0644";
        QTest::newRow("no such file") << "mqtt://broker.lan" << "zelta" << "missing" << "Unable to read the password file";
        QTest::newRow("file without a user") << "mqtt://broker.lan" << "" << "bridge-pass" << "needs a user name";
        QTest::newRow("relative file") << "mqtt://broker.lan" << "zelta" << "./bridge-pass" << "whole path";
    }
    // Refused with the reason, in a box and by the connection test, and
    // nothing is written.
    void refused()
    {
        QFETCH(QString, url);
        QFETCH(QString, user);
        QFETCH(QString, file);
        QFETCH(QString, said);
        QVERIFY(write_file(user_ini(), "[mqtt]\nbroker=mqtt://kept.lan\n", 0644));
        const QByteArray before = read_file(user_ini());
        zelta::RemoteControlDialog d;
        QVERIFY(settled(d));
        fill(d, url, user, file.isEmpty() || file.startsWith('.') ? file : path(file));
        d.accept();
        QCOMPARE(d.result(), int(QDialog::Rejected)); // still open
        QCOMPARE(ui->boxes.size(), size_t(1));
        QVERIFY2(ui->boxes[0].text.contains(said), qPrintable(ui->boxes[0].text));
        QCOMPARE(read_file(user_ini()), before);
        QSignalSpy tested(&d, &zelta::RemoteControlDialog::tested);
        QTest::mouseClick(d.test, Qt::LeftButton);
        QVERIFY(tested.count() || tested.wait(10000));
        QVERIFY2(d.test_said->text().contains(said), qPrintable(d.test_said->text()));
        // Nor is a service installed for them.
        ui->boxes.clear();
        QTest::mouseClick(d.service, Qt::LeftButton);
        QVERIFY(!d.service->isChecked());
        QCOMPARE(ui->boxes.size(), size_t(1));
        QVERIFY(!QFile::exists(unit_file()));
        QCOMPARE(read_file(user_ini()), before);
    }

    void connection_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("port_open");
        QTest::addColumn<QString>("said");
        QTest::newRow("accepted") << "bridge-pass" << true << "Connected to 127.0.0.1:";
        QTest::newRow("wrong password") << "wrong-pass" << true << "The broker refused the user name or password";
        QTest::newRow("unreachable") << "bridge-pass" << false << "nothing answers at 127.0.0.1:";
    }
    // Test Connection connects once with the fields as they stand (unsaved),
    // on a thread: the dialog says it is connecting while the window goes on.
    void connection()
    {
        QFETCH(QString, file);
        QFETCH(bool, port_open);
        QFETCH(QString, said);
        zelta::RemoteControlDialog d;
        QVERIFY(settled(d));
        fill(d, port_open ? broker.url() : QStringLiteral("mqtt://127.0.0.1:%1").arg(Ser2Net::free_port()), "zelta", path(file));
        QSignalSpy tested(&d, &zelta::RemoteControlDialog::tested);
        QTest::mouseClick(d.test, Qt::LeftButton);
        QVERIFY(tested.isEmpty()); // not waited for here
        QVERIFY(!d.test->isEnabled());
        QVERIFY2(d.test_said->text().contains("Connecting to"), qPrintable(d.test_said->text()));
        QVERIFY(tested.wait(10000));
        QVERIFY2(d.test_said->text().contains(said), qPrintable(d.test_said->text()));
        QVERIFY(d.test->isEnabled());
        QVERIFY(!QFile::exists(user_ini())); // a test saves nothing
        if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty())
        {
            d.resize(620, d.heightForWidth(620) > 0 ? d.heightForWidth(620) : d.sizeHint().height());
            d.grab().save(shots + "/remotecontrol-" + QTest::currentDataTag() + ".png");
        }
    }

    void service_data()
    {
        QTest::addColumn<int>("manager");
        QTest::addColumn<bool>("lingers");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QString>("said");
        QTest::newRow("runs") << int(Manager::Active) << true << true << "Running: the bridge keeps the signs on the broker.";
        QTest::newRow("runs until logout") << int(Manager::Active) << false << true
                                           << "The bridge stops at logout: lingering is off";
        QTest::newRow("no manager") << int(Manager::Unreachable) << true << false
                                    << "Not running: No service manager answers for this user";
        QTest::newRow("manager refuses") << int(Manager::Refuses) << true << false << "Access denied";
        QTest::newRow("ends again and again") << int(Manager::Restarting) << true << false << "waits to be started again";
    }
    // Ticking saves the settings and installs the bridge's service: ticked
    // only when the manager says it runs, else why not, with nothing left
    // of the install; unticking removes it. The manager is asked off the
    // GUI thread.
    void service()
    {
        QFETCH(int, manager);
        QFETCH(bool, lingers);
        QFETCH(bool, runs);
        QFETCH(QString, said);
        QVERIFY(write_manager_standins(path("bin"), Manager(manager), lingers));
        zelta::RemoteControlDialog d;
        QVERIFY(settled(d));
        QVERIFY(!d.service->isChecked());
        fill(d, broker.url(), "zelta", path("bridge-pass"));
        QSignalSpy shown(&d, &zelta::RemoteControlDialog::serviceShown);
        QTest::mouseClick(d.service, Qt::LeftButton);
        QVERIFY(shown.isEmpty() && !d.service->isEnabled()); // not waited for here
        QVERIFY(shown.wait(20000));
        QCOMPARE(d.service->isChecked(), runs);
        QVERIFY2(d.service_said->text().contains(said), qPrintable(d.service_said->text()));
        QVERIFY2(!d.service_said->text().contains(".."), qPrintable(d.service_said->text())); // one full stop
        QCOMPARE(d.service_said->palette().color(QPalette::WindowText) == zelta::error_colour(), !runs);
        QCOMPARE(QFile::exists(unit_file()), runs);
        QCOMPARE(zelta::read_mqtt_settings(zelta::SignPlace::User).broker, broker.url()); // saved first
        if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty()) {
            d.resize(620, d.sizeHint().height());
            d.grab().save(shots + "/remotecontrol-service-" + QTest::currentDataTag() + ".png");
        }
        if (!runs)
            return;
        QVERIFY(read_file(unit_file()).contains(" mqtt"));
        {
            zelta::RemoteControlDialog again;
            QVERIFY(settled(again));
            QVERIFY(again.service->isChecked());
        }
        {
            // Installed, but the manager does not run it: not ticked, and why.
            QVERIFY(write_manager_standins(path("bin"), Manager::Inactive, lingers));
            zelta::RemoteControlDialog stopped;
            QVERIFY(settled(stopped));
            QVERIFY(!stopped.service->isChecked());
            QVERIFY2(stopped.service_said->text().contains("Not running: zelta-control-mqtt.service is not active (inactive)."),
                     qPrintable(stopped.service_said->text()));
            QVERIFY(write_manager_standins(path("bin"), Manager::Active, lingers));
        }
        // New settings while it runs: OK starts it again, so that it reads them.
        QFile::remove(path("bin/calls"));
        d.user->setText("zelta ");
        d.broker->setText(broker.url() + "/");
        d.accept();
        QTRY_COMPARE_WITH_TIMEOUT(d.result(), int(QDialog::Accepted), 20000);
        QVERIFY2(read_file(path("bin/calls")).contains("restart zelta-control-mqtt.service"), read_file(path("bin/calls")).constData());
        zelta::RemoteControlDialog later;
        QVERIFY(settled(later));
        QVERIFY(later.service->isChecked());
        QSignalSpy removed(&later, &zelta::RemoteControlDialog::serviceShown);
        QTest::mouseClick(later.service, Qt::LeftButton);
        QVERIFY(removed.wait(20000));
        QVERIFY(!later.service->isChecked());
        QVERIFY2(later.service_said->text().contains("Not running: removed zelta-control-mqtt.service."),
                 qPrintable(later.service_said->text()));
        QVERIFY(!QFile::exists(unit_file()));
    }

    // A manager that hangs holds up neither the window nor the dialog's
    // closing: the call goes on without the dialog, an install to its end,
    // and a dialog opened meanwhile shows what the manager says after it.
    void hanging_manager()
    {
        QVERIFY(write_manager_standins(path("bin"), Manager::Hangs));
        const QString answer = path("bin/answer");
        QFile::remove(answer);
        QFile::remove(path("bin/calls"));
        const auto answered_at_last = qScopeGuard([&] {
            QFile(answer).open(QIODevice::WriteOnly);
            zelta::wait_for_off_thread_work();
            QFile::remove(answer);
        });
        const auto calls = [&] { return read_file(path("bin/calls")); };
        {
            zelta::RemoteControlDialog d;
            QVERIFY(d.busy() && !d.service->isEnabled() && !d.test->isEnabled());
            QCOMPARE(d.service_said->text(), QStringLiteral("Asking the service manager..."));
            QTRY_VERIFY_WITH_TIMEOUT(calls().contains("systemctl --user show"), 10000);
            d.broker->setText(broker.url()); // the fields are there to use meanwhile
        }
        QVERIFY2(!calls().contains("answered"), calls().constData()); // closed while it still hangs

        QVERIFY(QFile(answer).open(QIODevice::WriteOnly));
        {
            zelta::RemoteControlDialog d;
            QVERIFY(settled(d));
            QVERIFY(!d.service->isChecked());
            fill(d, broker.url(), "zelta", path("bridge-pass"));
            QVERIFY(QFile::remove(answer));
            QTest::mouseClick(d.service, Qt::LeftButton);
            QTRY_VERIFY2_WITH_TIMEOUT(calls().contains("systemctl --user daemon-reload"), (calls() + d.service_said->text().toUtf8()).constData(), 10000);
        }
        QVERIFY(!calls().contains("enable zelta-control-mqtt.service"));
        QFile::remove(path("bin/calls"));
        {
            // Opened while that install still waits: its question comes after it.
            zelta::RemoteControlDialog d;
            QCOMPARE(d.service_said->text(), QStringLiteral("Asking the service manager..."));
            QVERIFY(QFile(answer).open(QIODevice::WriteOnly));
            QVERIFY(settled(d));
            QVERIFY2(calls().contains("enable zelta-control-mqtt.service"), calls().constData());
            QVERIFY(QFile::exists(unit_file()));
            QVERIFY(d.service->isChecked());
            // Taken away again, for the other tests.
            QSignalSpy shown(&d, &zelta::RemoteControlDialog::serviceShown);
            QTest::mouseClick(d.service, Qt::LeftButton);
            QVERIFY(shown.wait(20000));
            QVERIFY(!QFile::exists(unit_file()));
        }
    }

    // In Czech, the core's reasons read in Czech too: the settings' refusal
    // and the broker's answer, the latter found on the test's own thread.
    void czech()
    {
        qputenv("LC_ALL", "cs_CZ.UTF-8");
        qputenv("LANGUAGE", "cs");
        QCOMPARE(zelta::install_translations(), QStringLiteral("cs"));
        QString refused, answer;
        {
            zelta::RemoteControlDialog d;
            QVERIFY(settled(d));
            fill(d, broker.url(), "zelta", path("open-pass"));
            d.accept();
            refused = ui->boxes.empty() ? QString() : ui->boxes.back().text;
            fill(d, broker.url(), "zelta", path("wrong-pass"));
            QSignalSpy tested(&d, &zelta::RemoteControlDialog::tested);
            QTest::mouseClick(d.test, Qt::LeftButton);
            QVERIFY(tested.wait(10000));
            answer = d.test_said->text();
            if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty()) {
                d.resize(620, d.sizeHint().height());
                d.grab().save(shots + "/remotecontrol-cs-refused.png");
            }
        }
        for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        qunsetenv("LC_ALL");
        qunsetenv("LANGUAGE");
        QVERIFY2(refused.startsWith(QString::fromUtf8("Nastavení není uloženo: Soubor s heslem ")), qPrintable(refused));
        QVERIFY2(refused.contains(QString::fromUtf8("má práva 0644")), qPrintable(refused));
        QCOMPARE(answer, QString::fromUtf8("Broker odmítl uživatelské jméno nebo heslo"));
    }

    // The menu item opens it over the window.
    void from_the_menu()
    {
        TForm1 form(nullptr, [] { return QStringList{"ttyS0"}; });
        bool opened = false;
        ui->on_dialog = [&](QDialog& d) {
            opened = qobject_cast<zelta::RemoteControlDialog*>(&d) != nullptr;
            return int(QDialog::Rejected);
        };
        form.findChild<QAction*>("RemoteControl1")->trigger();
        ui->on_dialog = {};
        QVERIFY(opened);
    }
};

QTEST_MAIN(TestRemoteControl)
#include "test_remotecontrol.moc"
