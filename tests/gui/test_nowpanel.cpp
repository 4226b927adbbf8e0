// Signs > Now on the Signs through the real window: sends by another
// process appear without a click, a failure in the error colour with its
// reason, the window's hold on a port named, and Send Now.
#include "app/form1.h"
#include "app/language.h"
#include "app/nowpanel.h"
#include "link/sender.h"
#include "link/stream.h"
#include "signs/signrecord.h"
#include "signs/signs.h"
#include "view/warningmark.h"

#include "fakeui.h"
#include "mosquitto.h"
#include "ptypair.h"
#include "ser2net.h"
#include "zeltactl_run.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

namespace {

bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray playlist_file(const QByteArray& text, int entries)
{
    QByteArray file = "[info]\r\nsig=ZELTA\r\nicount=" + QByteArray::number(entries) + "\r\n";
    for (int i = 0; i < entries; ++i)
        file += "[TxItem(0x" + QByteArray::number(i, 16) + ")]\r\nText=" + text + "\r\nMode=1\r\nSpeed=1\r\nDuration=0\r\nBlink=0\r\n";
    return file;
}

} // namespace

class TestNowPanel : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<FakeUi> ui;
    std::unique_ptr<TForm1> form;
    PtyPair pty;
    QString refused;
    QByteArray received;

    QString path(const QString& name) const { return dir.filePath(name); }

    zelta::NowPanel* open_panel()
    {
        auto* action = form->findChild<QAction*>("NowontheSigns1");
        if (!action)
            return nullptr;
        action->trigger();
        auto* panel = form->findChild<zelta::NowPanel*>();
        return panel && panel->isVisible() ? panel : nullptr;
    }
    // Waits for cond while the sign's line is drained into received.
    bool wait_draining(const std::function<bool()>& cond, int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!cond() && timer.elapsed() < ms) {
            received += pty.read(0, 0);
            QTest::qWait(5);
        }
        received += pty.read(0, 0);
        return cond();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(pty.ok());
        use_folders_under(dir.path());
        QDir().mkpath(path("locks"));
        // zeltactl sends from a process of its own; Send Now runs none.
        QVERIFY(!qEnvironmentVariable("ZELTACTL").isEmpty());
        refused = QStringLiteral("tcp://127.0.0.1:%1").arg(Ser2Net::free_port());
        zelta::SignsFile f = zelta::SignsFile::read(zelta::SignPlace::User);
        f.add("Shop window", pty.slavePath());
        f.add("Platform <b>2</b>", refused);
        f.write();
        QVERIFY(write_file(path("lunch.zvl"), playlist_file("Lunch", 3)));
        QVERIFY(write_file(path("config/zelta-control/schedule.ini"),
                           "[default]\nsign=\"Shop window\"\nplaylist=\"" + QFile::encodeName(path("lunch.zvl")) + "\"\n"));
        ui = std::make_unique<FakeUi>();
        form = std::make_unique<TForm1>(nullptr, [] { return QStringList{"ttyS0"}; });
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTRY_VERIFY(form->port_feed);
    }
    void cleanupTestCase()
    {
        form.reset();
        ui.reset();
    }

    // A send by zeltactl, a process of its own, shows in the open panel
    // without a click; one that fails, in the error colour with its reason.
    void sends_elsewhere_appear()
    {
        zelta::NowPanel* panel = open_panel();
        QVERIFY(panel);
        QCOMPARE(panel->count(), 2);
        // Never sent to: unknown, but nothing failed.
        QVERIFY(panel->line(0)->text().startsWith("Shop window: unknown (nothing was sent yet)"));
        QVERIFY(!panel->failure(0));
        QVERIFY(!panel->failure(1));
        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"), {"send", path("lunch.zvl"), "--sign", "Shop window"});
        QVERIFY(wait_draining([&] { return panel->line(0)->text().contains("sent by zeltactl"); }));
        QTRY_COMPARE_WITH_TIMEOUT(send.state(), QProcess::NotRunning, 10000);
        QCOMPARE(send.exitCode(), 0);
        QVERIFY2(panel->line(0)->text().startsWith("Shop window: shows lunch.zvl (3 entries) since "), qPrintable(panel->line(0)->text()));
        QVERIFY(!panel->failure(0));
        QVERIFY(panel->line(0)->palette().color(QPalette::WindowText) != zelta::error_colour());

        QProcess fail;
        fail.start(qEnvironmentVariable("ZELTACTL"), {"send", path("lunch.zvl"), "--sign", "Platform <b>2</b>"});
        QTRY_VERIFY_WITH_TIMEOUT(panel->line(1)->text().contains("Connection refused"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(fail.state(), QProcess::NotRunning, 10000);
        QVERIFY(panel->line(1)->text().startsWith("Platform <b>2</b>: ")); // the name as it is, no markup
        QVERIFY(panel->failure(1));
        QCOMPARE(panel->line(1)->palette().color(QPalette::WindowText), zelta::error_colour());
        // To look at: ZELTA_SHOTS=folder saves the panel.
        if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty())
            panel->grab().save(shots + "/nowpanel.png");
    }

    // A text published on a broker, sent by the MQTT bridge (zeltactl mqtt,
    // a process of its own), shows in the open panel as any send does.
    void bridge_sends_appear()
    {
        Mosquitto broker(dir.path());
        QVERIFY(broker.start({{"zelta", "bridge-pass"}, {"shop", "shop-pass"}},
                             "user zelta\ntopic readwrite zelta/#\nuser shop\ntopic readwrite zelta/#\n"));
        QVERIFY(write_file(path("bridge-pass"), "bridge-pass\n"));
        QVERIFY(QFile::setPermissions(path("bridge-pass"), QFile::ReadOwner | QFile::WriteOwner));
        QProcess configure;
        configure.start(qEnvironmentVariable("ZELTACTL"), {"mqtt", "configure", "--broker", broker.url(), "--user", "zelta",
                                                           "--password-file", path("bridge-pass"), "--discovery-prefix", ""});
        QVERIFY(configure.waitForFinished(10000));
        QVERIFY2(configure.exitCode() == 0, configure.readAllStandardError().constData());
        zelta::NowPanel* panel = open_panel();
        QVERIFY(panel);
        QProcess bridge;
        bridge.start(qEnvironmentVariable("ZELTACTL"), {"mqtt"});
        QVERIFY(QTest::qWaitFor([&] { return bridge.readAllStandardError().contains("connected to"); }, 10000));
        QProcess publish;
        publish.start(QStringLiteral("mosquitto_pub"),
                      broker.client("shop", "shop-pass") + QStringList{"-t", "zelta/shop-window/text/set", "-m", "Vyprodáno"});
        QVERIFY(publish.waitForFinished(10000));
        QCOMPARE(publish.exitCode(), 0);
        received.clear();
        QVERIFY2(wait_draining([&] { return panel->line(0)->text().contains("sent over MQTT"); }), qPrintable(panel->line(0)->text()));
        QVERIFY2(panel->line(0)->text().startsWith("Shop window: shows "), qPrintable(panel->line(0)->text()));
        QVERIFY(!panel->failure(0));
        QVERIFY(wait_draining([&] { return received.contains("Vyprodano"); }));
        bridge.terminate();
        QVERIFY(bridge.waitForFinished(10000));
    }

    // While the window holds the sign's port, the panel says its scheduled
    // sends wait; Send Now lets the port go for the apply, which sends the
    // due playlist again, and the window holds it again afterwards.
    void send_now_while_held()
    {
        zelta::NowPanel* panel = open_panel();
        QVERIFY(panel);
        form->ComComboBox1->setCurrentIndex(0);
        emit form->ComComboBox1->activated(0);
        form->cport.setConnected(true);
        QVERIFY(form->cport.Connected());
        form->eventsIdle();
        const QString note = "scheduled sends to Shop window wait while this window holds " + pty.slavePath() + " (untick Connected)";
        auto held_shown = [&] {
            for (QLabel* l : panel->findChildren<QLabel*>())
                if (l->isVisibleTo(panel) && l->text() == note)
                    return true;
            return false;
        };
        QTRY_VERIFY(held_shown());
        if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty())
            panel->grab().save(shots + "/nowpanel-held.png");
        received.clear();
        QSignalSpy ended(panel, &zelta::NowPanel::sendEnded);
        QTest::mouseClick(panel->sendButton(0), Qt::LeftButton);
        QVERIFY(wait_draining([&] { return !ended.isEmpty(); }));
        QVERIFY2(panel->line(0)->text().contains("sent by the schedule"), qPrintable(panel->line(0)->text()));
        QVERIFY2(panel->line(0)->text().contains("Send Now: sent lunch.zvl"), qPrintable(panel->line(0)->text()));
        QVERIFY(received.contains("Lunch"));
        QVERIFY(form->cport.Connected());
        QTRY_VERIFY(held_shown());
        form->cport.Close();
        form->eventsIdle();
        QTRY_VERIFY(!held_shown());
    }

    // In a Czech window, Send Now's line is Czech, the core's words too.
    void send_now_in_czech()
    {
        zelta::NowPanel* panel = open_panel();
        QVERIFY(panel);
        qputenv("LC_ALL", "cs_CZ.UTF-8");
        qputenv("LANGUAGE", "cs");
        QCOMPARE(zelta::install_translations(), QStringLiteral("cs"));
        received.clear();
        QSignalSpy ended(panel, &zelta::NowPanel::sendEnded);
        QTest::mouseClick(panel->sendButton(0), Qt::LeftButton);
        QVERIFY(wait_draining([&] { return !ended.isEmpty(); }));
        const QString text = panel->line(0)->text();
        for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        qunsetenv("LC_ALL");
        qunsetenv("LANGUAGE");
        QVERIFY2(text.contains(QString::fromUtf8("Odeslat nyní: odesláno lunch.zvl (3 položky)")), qPrintable(text));
    }

    // Closing the window during Send Now stops the send as Stop does and
    // waits for that alone. Last: the window goes.
    void closing_during_send_now_stops_it()
    {
        // More than the pseudo-terminal holds unread: the send is under way
        // when the window closes.
        QVERIFY(write_file(path("long.zvl"), playlist_file(QByteArray(60, 'L'), 2000)));
        QVERIFY(write_file(path("config/zelta-control/schedule.ini"),
                           "[default]\nsign=\"Shop window\"\nplaylist=\"" + QFile::encodeName(path("long.zvl")) + "\"\n"));
        zelta::NowPanel* panel = open_panel();
        QVERIFY(panel);
        QTest::mouseClick(panel->sendButton(0), Qt::LeftButton);
        const std::shared_ptr<const zelta::SendStop> stop = panel->sendStop();
        QVERIFY(stop);
        QTRY_VERIFY_WITH_TIMEOUT(
            zelta::read_sign_record("Shop window", zelta::SignPlace::User).state == zelta::SignState::Sending, 20000);
        QVERIFY(!stop->requested());
        form.reset();
        QVERIFY(stop->requested());
        const zelta::SignRecord r = zelta::read_sign_record("Shop window", zelta::SignPlace::User);
        QVERIFY2(r.state == zelta::SignState::Incomplete, qPrintable(r.reason));
    }
};

QTEST_MAIN(TestNowPanel)
#include "test_nowpanel.moc"
