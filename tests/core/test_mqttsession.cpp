// The bridge's session on the broker: commands published while the bridge
// is away (killed, stopped, the broker restarted with its persistence on)
// reach the sign when it is back, the newest of a burst only; two bridges
// of one client id do not fight. A mosquitto of the test's own on
// 127.0.0.1, a pseudo-terminal as the sign.
#include "mosquitto.h"
#include "ptypair.h"
#include "zeltactl_run.h"

#include "signs/mqttsettings.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <set>
#include <sys/stat.h>

class TestMqttSession : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    PtyPair pty;
    Mosquitto broker{dir.path(), QStringLiteral("kept")};
    QProcess bridge;
    QByteArray said; // the bridge's log since it was started

    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    static void write_file(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        ::chmod(QFile::encodeName(path).constData(), 0600);
    }

    void publish(const QString& topic, const QByteArray& payload)
    {
        QProcess p;
        p.start(QStringLiteral("mosquitto_pub"),
                broker.client(QStringLiteral("shop"), QStringLiteral("shop-pass")) + QStringList{"-t", topic, "-s"});
        QVERIFY(p.waitForStarted());
        p.write(payload);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 0);
    }

    QByteArray encoded(const QByteArray& json)
    {
        write_file(path("want.json"), json);
        return run_zeltactl({"encode", "--json", path("want.json"), "--fit"}).out;
    }

    void start(QProcess& p, QByteArray& log, const QStringList& args = {})
    {
        log.clear();
        p.start(qEnvironmentVariable("ZELTACTL"), QStringList{"mqtt"} + args);
        QVERIFY(p.waitForStarted());
        QVERIFY(wait_said(p, log, "connected to 127.0.0.1"));
    }

    static void end(QProcess& p, int signal)
    {
        if (p.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(p.processId()), signal);
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished(5000);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        use_folders_under(dir.path());
        // Persistence on, as Debian's mosquitto.conf has it: sessions and
        // the messages kept for them outlive a restart.
        QVERIFY(broker.start({{"zelta", "bridge-pass"}, {"shop", "shop-pass"}},
                             // Under "strict" the bridge may read commands and nothing else.
                             "user zelta\ntopic readwrite zelta/#\ntopic readwrite twin/#\ntopic read strict/+/text/set\n"
                             "topic readwrite homeassistant/#\n"
                             "user shop\ntopic readwrite zelta/#\ntopic readwrite twin/#\ntopic readwrite strict/#\n",
                             QStringLiteral("persistence true\npersistence_location %1/\npersistence_file kept.db\n")
                                 .arg(dir.path())
                                 .toUtf8()));
        write_file(path("bridge-pass"), "bridge-pass\n");
        QVERIFY(pty.ok() && pty.spy() >= 0);
        QCOMPARE(run_zeltactl({"sign", "add", "Shop window", "--port", pty.slavePath()}).exit_code, 0);
        const ZeltactlResult c = run_zeltactl({"mqtt", "configure", "--broker", broker.url(), "--user", "zelta",
                                               "--password-file", path("bridge-pass")});
        QVERIFY2(c.exit_code == 0, c.err.constData());
        // The first run leaves the bridge's session on the broker.
        start(bridge, said);
    }

    void cleanupTestCase()
    {
        end(bridge, SIGTERM);
        broker.stop();
    }

    // Stable, and not shared by bridges of other machines, hosts, users or
    // prefixes, nor by the machine's bridge and a user's; within what
    // brokers take as a client id.
    void client_ids()
    {
        using zelta::SignPlace;
        const QString base = zelta::mqtt_client_id_of("0123abcd", "shop-pc", "anna", SignPlace::User, "zelta");
        QCOMPARE(zelta::mqtt_client_id_of("0123abcd", "shop-pc", "anna", SignPlace::User, "zelta"), base);
        QVERIFY2(base.startsWith("zelta-shop-pc-anna-"), qPrintable(base));
        const QStringList ids = {
            base,
            zelta::mqtt_client_id_of("4567ef01", "shop-pc", "anna", SignPlace::User, "zelta"),
            zelta::mqtt_client_id_of("0123abcd", "Shop PC", "anna", SignPlace::User, "zelta"),
            zelta::mqtt_client_id_of("0123abcd", "shop-pc", "petr", SignPlace::User, "zelta"),
            zelta::mqtt_client_id_of("0123abcd", "shop-pc", "system", SignPlace::User, "zelta"),
            zelta::mqtt_client_id_of("0123abcd", "shop-pc", "anna", SignPlace::Machine, "zelta"),
            zelta::mqtt_client_id_of("0123abcd", "shop-pc", "anna", SignPlace::User, "zelta/brno"),
            zelta::mqtt_client_id_of("0123abcd", "shop-pc", "anna", SignPlace::User, "zelta/praha"),
            zelta::mqtt_client_id_of("0123abcd", QString(300, QLatin1Char('h')) + "1", "anna", SignPlace::User, "zelta"),
            zelta::mqtt_client_id_of("0123abcd", QString(300, QLatin1Char('h')) + "2", "anna", SignPlace::User, "zelta"),
            zelta::mqtt_client_id_of("", "Kavárna/+#\n", "ž\x01", SignPlace::User, "zelta"),
        };
        QCOMPARE(std::set<QString>(ids.begin(), ids.end()).size(), size_t(ids.size()));
        const QRegularExpression allowed(QStringLiteral("^[a-z0-9-]{1,52}$"));
        for (const QString& id : ids)
            QVERIFY2(allowed.match(id).hasMatch(), qPrintable(id));
        // The machine's bridge is the same whoever runs it.
        QCOMPARE(zelta::mqtt_client_id_of("0123abcd", "shop-pc", "root", SignPlace::Machine, "zelta"), ids[5]);
    }

    // Commands published while the bridge is away wait on the broker; of a
    // burst for one sign only the newest is sent when it is back.
    void kept_while_away_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("broker_restarts");
        QTest::newRow("killed") << int(SIGKILL) << false;
        QTest::newRow("stopped") << int(SIGTERM) << false;
        QTest::newRow("killed, broker restarted") << int(SIGKILL) << true;
        QTest::newRow("stopped, broker restarted") << int(SIGTERM) << true;
    }
    void kept_while_away()
    {
        QFETCH(int, signal);
        QFETCH(bool, broker_restarts);
        end(bridge, signal);
        pty.read(0, 200);
        const QByteArray tag = QTest::currentDataTag();
        const QByteArray newest = "Newest " + tag;
        publish(QStringLiteral("zelta/shop-window/text/set"), "Old " + tag);
        publish(QStringLiteral("zelta/all/text/set"), "Older " + tag);
        publish(QStringLiteral("zelta/shop-window/text/set"), newest);
        if (broker_restarts) {
            broker.stop();
            QVERIFY(broker.start_again());
        }
        const QByteArray want = encoded("{\"entries\": [{\"text\": \"" + newest + "\"}]}");
        start(bridge, said);
        QCOMPARE(pty.read(int(want.size()), 8000), want);
        QVERIFY(wait_said(bridge, said, "the broker kept the bridge's session"));
        QVERIFY(wait_said(bridge, said, "the broker kept 3 commands while the bridge was away"));
        QCOMPARE(pty.read(0, 500), QByteArray());
    }

    // A broker whose ACL keeps the bridge's marker from it: the kept
    // commands wait for it a little, then the newest goes all the same.
    void kept_without_marker()
    {
        const QStringList args = {"--prefix", "strict", "--client-id", "strict"};
        QProcess p;
        QByteArray log;
        start(p, log, args);
        end(p, SIGKILL);
        pty.read(0, 200);
        publish(QStringLiteral("strict/shop-window/text/set"), "Strict old");
        publish(QStringLiteral("strict/shop-window/text/set"), "Strict new");
        const QByteArray want = encoded(R"({"entries": [{"text": "Strict new"}]})");
        start(p, log, args);
        QCOMPARE(pty.read(int(want.size()), 8000), want);
        QVERIFY(wait_said(p, log, "marker did not come back from the broker within 2 s"));
        QVERIFY(wait_said(p, log, "the broker kept 2 commands"));
        QCOMPARE(pty.read(0, 500), QByteArray());
        end(p, SIGTERM);
    }

    // Two bridges of one client id: the broker throws the older off when
    // the newer connects, and so on. One of them gives up and says why; the
    // other stays and serves.
    void same_client_id()
    {
        const QStringList args = {"--client-id", "twin", "--prefix", "twin"};
        QProcess a, b;
        QByteArray said_a, said_b;
        start(a, said_a, args);
        b.start(qEnvironmentVariable("ZELTACTL"), QStringList{"mqtt"} + args);
        QVERIFY(b.waitForStarted());
        const QByteArray words = "connected with the bridge's client id twin (another bridge?)";
        QElapsedTimer t;
        t.start();
        while (a.state() == QProcess::Running && b.state() == QProcess::Running && t.elapsed() < 30000) {
            a.waitForFinished(50);
            b.waitForFinished(50);
        }
        said_a += a.readAllStandardError();
        said_b += b.readAllStandardError();
        QVERIFY2(a.state() != b.state(), said_a + "\n---\n" + said_b);
        QProcess& gone = a.state() == QProcess::NotRunning ? a : b;
        QProcess& stays = &gone == &a ? b : a;
        QByteArray& gone_said = &gone == &a ? said_a : said_b;
        QCOMPARE(gone.exitCode(), 1);
        QVERIFY2(gone_said.contains(words), gone_said.constData());
        QCOMPARE(gone_said.count(words), 1);

        QByteArray stays_said;
        QTest::qWait(3000);
        stays_said = stays.readAllStandardError();
        QCOMPARE(stays.state(), QProcess::Running);
        QVERIFY2(!stays_said.contains("connecting again"), stays_said.constData());
        pty.read(0, 200);
        const QByteArray want = encoded(R"({"entries": [{"text": "Twin"}]})");
        publish(QStringLiteral("twin/shop-window/text/set"), "Twin");
        QCOMPARE(pty.read(int(want.size()), 8000), want);
        end(stays, SIGTERM);
        QCOMPARE(stays.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestMqttSession)
#include "test_mqttsession.moc"
