// The MQTT bridge against a real mosquitto of the test's own on
// 127.0.0.1 (a password file and an ACL), pseudo-terminals as signs, and
// mosquitto_pub / mosquitto_sub as the other clients.
#include "mosquitto.h"
#include "ptypair.h"
#include "testca.h"
#include "ser2net.h"
#include "zeltactl_run.h"

#include "signs/mqttclient.h"
#include "signs/mqttsettings.h"
#include "signs/signid.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <csignal>
#include <sys/stat.h>

namespace {

// The mode is set by chmod after closing, so the umask cannot alter it; refused_to_start relies on
// exactly 0644 and 0640. A failed QVERIFY returns from this function only, so the caller goes on
// with its next line.
void write_file(const QString& path, const QByteArray& bytes, int mode = 0600)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode_t(mode));
}

} // namespace

// Runs zeltactl's MQTT bridge as a real process and checks both of its ends: the bytes that reach
// two pseudo-terminals and the messages that other clients see on the broker. The slots run in the
// order written and share one broker, one bridge and one set of signs, and some need what earlier
// ones left behind: urgent sends the playlist that resend saved, and broker_restart expects the
// text that newest_command_wins sent. Keep that order when adding or moving slots.
class TestMqttBridge : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Index 0 is the line of "Shop window" (topic id shop-window), index 1 that of "Kavárna"
    // (kavarna), as initTestCase adds them.
    std::array<PtyPair, 2> ptys;
    // Takes its folder from dir, so it must stay declared after it: members are built in the order
    // of declaration and destroyed in reverse, which also ends the broker before its folder is
    // removed.
    Mosquitto broker{dir.path()};
    QProcess bridge;
    QProcess watch; // mosquitto_sub on everything under the prefix
    // Everything the watch has printed since start_watch. Nothing is taken out after a match, so
    // wait_seen can also be satisfied by a line from an earlier step; choose parts that only the
    // expected message has.
    QByteArray seen;
    QByteArray bridge_said; // the bridge's log so far
    int tls_port = 0;        // a certificate of our authority for 127.0.0.1
    int other_host_port = 0; // one of our authority for another host
    int expired_port = 0;    // one of our authority for 127.0.0.1 that has expired

    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    // The defaults are the shop account, not the bridge's own zelta account, so the tests speak to
    // the broker as a separate client. The list comes first on a mosquitto command line, with the
    // topic options added behind it.
    QStringList client(const char* user = "shop", const char* password = "shop-pass") const
    {
        return broker.client(QLatin1String(user), QLatin1String(password));
    }

    // With -s the whole of standard input becomes one message, so line breaks, bytes that are not
    // UTF-8 and payloads over 64 KiB pass unchanged. Closing the write channel is what ends the
    // message; without it mosquitto_pub would go on reading. The message is not retained.
    void publish(const QString& topic, const QByteArray& payload)
    {
        QProcess p;
        p.start(QStringLiteral("mosquitto_pub"), client() + QStringList{"-t", topic, "-s"});
        QVERIFY(p.waitForStarted());
        p.write(payload);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 0);
    }

    // The retained message of a topic, as a client that comes later reads it.
    QByteArray retained(const QString& topic)
    {
        // -C 1 ends the client after one message and -W 2 after two seconds without one. A topic
        // that holds nothing therefore gives an empty array, which the tests use to show that a
        // message was cleared or not kept. Such a call costs about two seconds.
        QProcess p;
        p.start(QStringLiteral("mosquitto_sub"), client() + QStringList{"-t", topic, "-C", "1", "-W", "2"});
        p.waitForFinished(5000);
        return p.readAllStandardOutput().trimmed();
    }

    // With -v each message is printed as its topic, a blank and its payload, which is why the
    // tests look for parts such as "zelta/bridge/available online". The broker has to be up
    // already. Clearing seen makes later waits depend on this subscription alone.
    void start_watch()
    {
        seen.clear();
        watch.start(QStringLiteral("mosquitto_sub"), client() + QStringList{"-t", "zelta/#", "-v"});
        QVERIFY(watch.waitForStarted());
    }

    // Waits for a line of the watch that holds every one of the parts.
    bool wait_seen(const QList<QByteArray>& parts, int timeout_ms = 8000)
    {
        // All parts have to stand on the same line, so a topic and fields of its state match only
        // within one message. The topic parts end in a blank to rule out longer topics. The whole
        // buffer is searched again on each round, so a line that arrives in pieces is found once
        // it holds all the parts.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeout_ms) {
            seen += watch.readAllStandardOutput();
            for (const QByteArray& line : seen.split('\n')) {
                bool all = true;
                for (const QByteArray& p : parts)
                    all = all && line.contains(p);
                if (all)
                    return true;
            }
            // Waits up to 50 ms for output and lets QProcess read its pipe, which no running event
            // loop does here. If the watch has ended this returns at once, and the elapsed time
            // still bounds the loop.
            watch.waitForReadyRead(50);
        }
        // On a timeout the whole buffer is logged, since the caller's QVERIFY would show no more
        // than false.
        qWarning("seen:\n%s", seen.constData());
        return false;
    }

    // Needs start_watch first, because wait_seen reads the watch's output. No broker or user is
    // passed: the bridge takes them from what "mqtt configure" stored in initTestCase.
    void start_bridge()
    {
        bridge_said.clear();
        bridge.start(qEnvironmentVariable("ZELTACTL"), {"mqtt"});
        QVERIFY(bridge.waitForStarted());
        QVERIFY(wait_seen({"zelta/bridge/available online"}));
    }

    // A name that is not listed, such as "plain", gives the broker's ordinary port, where no TLS
    // is spoken.
    int listener_port(const QString& listener) const
    {
        return listener == "tls"          ? tls_port
               : listener == "other-host" ? other_host_port
               : listener == "expired"    ? expired_port
                                          : broker.port();
    }

    // The expected bytes come from zeltactl's own encoder, so the tests check that the bridge
    // sends what the command line would, not a fixed byte string. Each call overwrites want.json.
    QByteArray encoded(const QByteArray& json)
    {
        write_file(path("want.json"), json);
        const ZeltactlResult r = run_zeltactl({"encode", "--json", path("want.json"), "--fit"});
        return r.out;
    }

private slots:
    // The order matters. The ports are chosen before the broker's configuration names them, the
    // authorities are made before the certificates they sign, and the signs and the stored
    // settings exist before the bridge starts and reads them.
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        use_folders_under(dir.path());
        tls_port = Ser2Net::free_port();
        other_host_port = Ser2Net::free_port();
        expired_port = Ser2Net::free_port();
        // other-ca signs nothing here. It is the authority a client trusts by mistake in the
        // "another authority" rows.
        QVERIFY(make_certificate(dir.path(), "test-ca") && make_certificate(dir.path(), "other-ca"));
        QVERIFY(make_certificate(dir.path(), "broker", "IP:127.0.0.1,DNS:localhost", "test-ca"));
        // Signed by the same authority as the good certificate, so the host name is the only thing
        // left to refuse. The expired one likewise names the right host.
        QVERIFY(make_certificate(dir.path(), "elsewhere", "DNS:broker.elsewhere.test", "test-ca"));
        QVERIFY(make_certificate(dir.path(), "expired", "IP:127.0.0.1", "test-ca", -1));
        // Both accounts may use zelta/# and homeassistant/#, and also tls/#, the prefix of the
        // second bridge in tls_bridge. In the listener text each arg call fills the lowest markers
        // left: the first port goes to %1, its certificate and key to %2 and %3, the next port to
        // %4 and so on, so the calls must keep this order.
        QVERIFY(broker.start({{"zelta", "bridge-pass"}, {"shop", "shop-pass"}},
                             "user zelta\ntopic readwrite zelta/#\ntopic readwrite homeassistant/#\ntopic readwrite tls/#\n"
                             "user shop\ntopic readwrite zelta/#\ntopic readwrite homeassistant/#\ntopic readwrite tls/#\n",
                             QStringLiteral("listener %1 127.0.0.1\ncertfile %2\nkeyfile %3\n"
                                            "listener %4 127.0.0.1\ncertfile %5\nkeyfile %6\n"
                                            "listener %7 127.0.0.1\ncertfile %8\nkeyfile %9\n")
                                 .arg(tls_port)
                                 .arg(path("broker.crt"), path("broker.key"))
                                 .arg(other_host_port)
                                 .arg(path("elsewhere.crt"), path("elsewhere.key"))
                                 .arg(expired_port)
                                 .arg(path("expired.crt"), path("expired.key"))
                                 .toUtf8()));
        // Keeps write_file's default mode 0600. The bridge refuses a password file that group or
        // others can read, as refused_to_start shows.
        write_file(path("bridge-pass"), "bridge-pass\n");

        const QStringList names = {"Shop window", "Kavárna"};
        for (size_t i = 0; i < ptys.size(); ++i) {
            QVERIFY(ptys[i].ok() && ptys[i].spy() >= 0);
            QCOMPARE(run_zeltactl({"sign", "add", names[int(i)], "--port", ptys[i].slavePath()}).exit_code, 0);
        }
        // Stores the broker, the user and the password file's place, so that later "mqtt" runs
        // need not be given them.
        const ZeltactlResult c = run_zeltactl({"mqtt", "configure", "--broker", broker.url(),
                                               "--user", "zelta", "--password-file", path("bridge-pass")});
        QVERIFY2(c.exit_code == 0, c.err.constData());
        // The watch comes first because start_bridge waits for the bridge's "online" in the
        // watch's output.
        start_watch();
        start_bridge();
    }

    void cleanupTestCase()
    {
        // The processes get three seconds to end on their own before they are killed. The broker
        // stops last, so the bridge can still sign off instead of trying to reach a broker that is
        // gone.
        for (QProcess* p : {&bridge, &watch}) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
        }
        broker.stop();
    }

    // An id is the name in plain lower-case letters and digits, with each run of other characters
    // turned into one hyphen and none at the ends: "  Kavárna  Č.2 " gives kavarna-c-2. Names that
    // reduce to the same id are numbered from 2 in list order. "all" and "bridge" count as taken,
    // since zelta/all and zelta/bridge have meanings of their own, and a name with nothing plain
    // in it becomes "sign".
    void ids_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("plain") << QStringList{"Shop window"} << QStringList{"shop-window"};
        QTest::newRow("marks and blanks") << QStringList{"  Kavárna  Č.2 "} << QStringList{"kavarna-c-2"};
        QTest::newRow("collision") << QStringList{"Hall", "hall", "HALL!"} << QStringList{"hall", "hall-2", "hall-3"};
        QTest::newRow("reserved") << QStringList{"All", "Bridge"} << QStringList{"all-2", "bridge-2"};
        QTest::newRow("nothing plain") << QStringList{"ЖЖ", "//"} << QStringList{"sign", "sign-2"};
    }
    void ids()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, ids);
        std::vector<zelta::Sign> signs;
        for (const QString& n : names)
            signs.push_back({n, QStringLiteral("/dev/null"), zelta::SignPlace::User});
        // The ids are worked out for the whole list at once, because an id depends on the names
        // before it.
        const std::vector<QString> got = zelta::sign_ids(signs);
        QCOMPARE(QStringList(got.begin(), got.end()), ids);
    }

    // An empty host marks a URL that must be refused; its port 0 is there to fail the comparison
    // should the URL be accepted. Without a port in the URL, mqtt means 1883 and mqtts 8883.
    void broker_urls_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("tls");
        QTest::newRow("mqtt") << "mqtt://broker.lan" << "broker.lan" << 1883 << false;
        QTest::newRow("mqtts") << "mqtts://broker.lan" << "broker.lan" << 8883 << true;
        QTest::newRow("port") << "mqtt://127.0.0.1:1884" << "127.0.0.1" << 1884 << false;
        QTest::newRow("http") << "http://broker.lan" << "" << 0 << false;
        QTest::newRow("no host") << "mqtt://:1883" << "" << 0 << false;
        QTest::newRow("password in it") << "mqtt://u:p@broker.lan" << "" << 0 << false;
        QTest::newRow("path") << "mqtt://broker.lan/x" << "" << 0 << false;
    }
    void broker_urls()
    {
        QFETCH(QString, url);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, tls);
        try {
            const zelta::BrokerAddress a = zelta::parse_broker_url(url);
            QCOMPARE(QString::fromStdString(a.host), host);
            QCOMPARE(a.port, port);
            QCOMPARE(a.tls, tls);
        } catch (const zelta::EMqttSettings& e) {
            QVERIFY2(host.isEmpty(), e.what());
        }
    }

    // One connect with the bridge's own set-up, bounded, its reason in
    // plain words.
    void connection_test_data()
    {
        // The broker column holds a URL or one of three special values that connection_test
        // replaces: empty for the test's own broker, "mqtts" for a TLS connection to its plain
        // port, and "silent" for a socket that never answers. The said column is a part of the
        // message, as ports vary from run to run.
        QTest::addColumn<QString>("broker");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("accepted") << QString() << "zelta" << QByteArray("bridge-pass") << true << QByteArray("Connected to 127.0.0.1:");
        QTest::newRow("wrong password") << QString() << "zelta" << QByteArray("wrong") << false
                                        << QByteArray("The broker refused the user name or password");
        QTest::newRow("unknown user") << QString() << "mallory" << QByteArray("bridge-pass") << false
                                      << QByteArray("The broker refused the user name or password");
        QTest::newRow("no user") << QString() << "" << QByteArray() << false
                                 << QByteArray("The broker refused the user name or password");
        QTest::newRow("nothing listens") << QStringLiteral("mqtt://127.0.0.1:%1").arg(Ser2Net::free_port()) << "zelta"
                                         << QByteArray("bridge-pass") << false << QByteArray("nothing answers at 127.0.0.1:");
        QTest::newRow("tls to a plain listener") << QStringLiteral("mqtts") << "zelta" << QByteArray("bridge-pass") << false
                                                 << QByteArray("The secure connection to 127.0.0.1:");
        QTest::newRow("silent listener") << QStringLiteral("silent") << "zelta" << QByteArray("bridge-pass") << false
                                         << QByteArray("did not answer within 1 s");
        QTest::newRow("bad url") << QStringLiteral("http://127.0.0.1") << "zelta" << QByteArray("bridge-pass") << false
                                 << QByteArray("is no broker URL");
    }
    void connection_test()
    {
        QFETCH(QString, broker);
        QFETCH(QString, user);
        QFETCH(QByteArray, password);
        QFETCH(bool, connected);
        QFETCH(QByteArray, said);
        zelta::MqttSettings s;
        // The fetched column hides the member of the same name, hence this->broker.
        s.broker = broker.isEmpty() ? this->broker.url() : broker;
        s.user = user;
        int silent = -1;
        if (broker == QLatin1String("mqtts")) {
            // Only the scheme changes and the port stays, so a TLS client meets a listener that
            // speaks plain MQTT.
            s.broker = this->broker.url().replace(QLatin1String("mqtt:"), QLatin1String("mqtts:"));
        } else if (broker == QLatin1String("silent")) {
            // Listens, takes the connection into its backlog and never answers.
            silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // The port stays zero, so the system picks a free one at bind; getsockname then reads
            // it back into the same structure for the URL.
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof a;
            QVERIFY(::bind(silent, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(silent, 4) == 0
                    && ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len) == 0);
            s.broker = QStringLiteral("mqtt://127.0.0.1:%1").arg(ntohs(a.sin_port));
        }
        QElapsedTimer t;
        t.start();
        const zelta::MqttTestResult r = zelta::test_mqtt_connection(s, password.toStdString(), 1000);
        // Closed before the checks, since a failed check returns from the function at once and
        // would leave the socket open.
        if (silent >= 0)
            ::close(silent);
        // The limit given was 1000 ms. Three seconds leave room for a slow machine and still catch
        // a wait that ignores its bound.
        QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(r.connected, connected);
        QVERIFY2(QByteArray::fromStdString(r.said).contains(said), r.said.c_str());
    }

    // A text reaches the sign as encode --fit's bytes; state and text follow.
    void text_to_sign()
    {
        // Each line of a text/set payload becomes one entry. CR LF and LF both end a line, and the
        // final line break adds no empty entry, so this payload makes two entries.
        const QByteArray want = encoded(R"({"entries": [{"text": "Vyprodáno"}, {"text": "Zítra v 8"}]})");
        QVERIFY(!want.isEmpty());
        publish(QStringLiteral("zelta/shop-window/text/set"), "Vyprodáno\r\nZítra v 8\n");
        QCOMPARE(ptys[0].read(int(want.size()), 8000), want);
        QVERIFY(wait_seen({"zelta/shop-window/state ", "\"state\": \"shows\"", "\"source\": \"mqtt\"", "\"result\": \"sent\""}));
        // The text topic carries the first entry only, in its fitted form: "Vyprodano", without
        // the accent.
        QVERIFY(wait_seen({"zelta/shop-window/text Vyprodano"}));
        QCOMPARE(retained(QStringLiteral("zelta/shop-window/text")), QByteArray("Vyprodano"));
        // A command for one id must leave the other sign's line silent.
        QCOMPARE(ptys[1].read(0, 100), QByteArray());
    }

    void playlist_to_all()
    {
        // The id "all" reaches each sign with the same bytes, and each sign then publishes its own
        // text topic.
        const QByteArray json = R"({"entries": [{"text": "Open", "mode": 4, "blink": true}]})";
        const QByteArray want = encoded(json);
        publish(QStringLiteral("zelta/all/playlist/set"), json);
        for (PtyPair& p : ptys)
            QCOMPARE(p.read(int(want.size()), 8000), want);
        QVERIFY(wait_seen({"zelta/kavarna/text Open"}));
    }

    // A send by zeltactl is published too: the bridge watches the records.
    void send_by_zeltactl()
    {
        write_file(path("send.json"), R"({"entries": [{"text": "From the till"}]})");
        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"), {"send", "--json", path("send.json"), "--sign", "Kavárna"});
        QVERIFY(send.waitForStarted());
        QByteArray got;
        // The line has to be read while zeltactl is still sending, so the process runs beside this
        // loop instead of through run_zeltactl. A pseudo-terminal holds a limited amount, and a
        // sender whose output is not read can block.
        while (send.state() != QProcess::NotRunning) {
            got += ptys[1].read(0, 10);
            send.waitForFinished(10);
        }
        // Picks up bytes that arrived between the last read and the end of the process.
        got += ptys[1].read(0, 100);
        QCOMPARE(send.exitCode(), 0);
        QVERIFY(!got.isEmpty());
        QVERIFY(wait_seen({"zelta/kavarna/state ", "\"source\": \"zeltactl\"", "\"result\": \"sent\""}));
    }

    // Each sign is a device with a text box, a sensor and a Resend button,
    // bound to the bridge's availability; a sign that goes takes its
    // configs along, also those kept from an earlier run.
    void discovery()
    {
        // The configs are read as retained messages because the watch covers zelta/# only, and
        // because a Home Assistant that starts after the bridge must still find them.
        const QJsonObject text = QJsonDocument::fromJson(retained("homeassistant/text/zelta/shop-window/config")).object();
        QCOMPARE(text.value("command_topic").toString(), "zelta/shop-window/text/set");
        QCOMPARE(text.value("state_topic").toString(), "zelta/shop-window/text");
        QCOMPARE(text.value("availability_topic").toString(), "zelta/bridge/available");
        const QJsonObject device = text.value("device").toObject();
        QCOMPARE(device.value("name").toString(), "Shop window");
        QCOMPARE(device.value("identifiers").toArray().first().toString(), "zelta_shop-window");
        // Without ZELTA_VERSION in the environment the value is compared with itself, so this line
        // tests the version only where the variable is set.
        QCOMPARE(device.value("sw_version").toString(), qEnvironmentVariable("ZELTA_VERSION", device.value("sw_version").toString()));
        const QJsonObject sensor = QJsonDocument::fromJson(retained("homeassistant/sensor/zelta/kavarna/config")).object();
        QCOMPARE(sensor.value("state_topic").toString(), "zelta/kavarna/state");
        QCOMPARE(sensor.value("json_attributes_topic").toString(), "zelta/kavarna/state");
        QCOMPARE(sensor.value("value_template").toString(), "{{ value_json.result }}");
        const QJsonObject button = QJsonDocument::fromJson(retained("homeassistant/button/zelta/kavarna/config")).object();
        QCOMPARE(button.value("command_topic").toString(), "zelta/kavarna/resend");
        // Home Assistant groups entities into one device by equal identifiers, while each entity
        // needs a unique_id of its own, as the next check asks.
        QCOMPARE(button.value("device").toObject().value("identifiers"), sensor.value("device").toObject().value("identifiers"));
        QVERIFY(text.value("unique_id").toString() != QJsonDocument::fromJson(retained("homeassistant/sensor/zelta/shop-window/config"))
                                                          .object().value("unique_id").toString());

        // Added while the bridge runs, so the bridge has to notice the change without a restart.
        QCOMPARE(run_zeltactl({"sign", "add", "Hall", "--port", "/dev/null"}).exit_code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!retained("homeassistant/button/zelta/hall/config").isEmpty(), 8000);
        QCOMPARE(run_zeltactl({"sign", "remove", "Hall"}).exit_code, 0);
        // A retained message is removed by publishing an empty one to its topic, after which a
        // later client gets nothing. Each try of this check may take the two seconds that retained
        // waits.
        QTRY_VERIFY_WITH_TIMEOUT(retained("homeassistant/button/zelta/hall/config").isEmpty(), 8000);
        QVERIFY(retained("zelta/hall/state").isEmpty());

        QProcess p;
        // Plants a retained config for an id that no sign has, as an earlier run could have left
        // it. The bridge must find it on the broker and clear it.
        p.start("mosquitto_pub", client() + QStringList{"-r", "-t", "homeassistant/text/zelta/old-sign/config", "-m", "{}"});
        QVERIFY(p.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(retained("homeassistant/text/zelta/old-sign/config").isEmpty(), 8000);
    }

    // Resend: the due playlist now, as apply --force sends it.
    void resend()
    {
        write_file(path("due.json"), R"({"entries": [{"text": "Due now", "mode": 2}]})");
        QCOMPARE(run_zeltactl({"save", path("due.zvl"), "--json", path("due.json")}).exit_code, 0);
        // Makes due.zvl the sign's default playlist, so it is due whenever nothing else is. The
        // file and this schedule stay in place for urgent, which expects the same playlist after a
        // clear.
        const ZeltactlResult d = run_zeltactl({"schedule", "default", "Shop window", path("due.zvl")});
        QVERIFY2(d.exit_code == 0, d.err.constData());
        const QByteArray want = run_zeltactl({"encode", path("due.zvl")}).out;
        publish(QStringLiteral("zelta/shop-window/resend"), "PRESS");
        QCOMPARE(ptys[0].read(int(want.size()), 8000), want);
        QVERIFY(wait_seen({"zelta/shop-window/text Due now"}));
        QVERIFY(wait_seen({"zelta/shop-window/state ", "\"source\": \"mqtt\"", "\"shows\": \"" + path("due.zvl").toUtf8()}));
        // Again, though the sign shows it: as apply --force.
        publish(QStringLiteral("zelta/shop-window/resend"), "PRESS");
        QCOMPARE(ptys[0].read(int(want.size()), 8000), want);

        // Kavárna has no schedule, so nothing is due for it: the request is refused in its state
        // and its line stays silent.
        publish(QStringLiteral("zelta/kavarna/resend"), "PRESS");
        QVERIFY(wait_seen({"zelta/kavarna/state ", "\"result\": \"refused\"", "\"error\": \"nothing due\""}));
        QCOMPARE(ptys[1].read(0, 200), QByteArray());
    }

    // An urgent message goes out as zeltactl urgent sends it; clear gives
    // the sign its due playlist again.
    void urgent()
    {
        // The expected text is already the fitted form of the "Zavřeno" that is published.
        const QByteArray want = encoded(R"({"entries": [{"text": "Zavreno"}]})");
        publish(QStringLiteral("zelta/shop-window/urgent/set"), R"({"text": "Zavřeno", "for": "30m"})");
        QCOMPARE(ptys[0].read(int(want.size()), 8000), want);
        // Only the first digit of the end time is matched, which accepts the time of any run but
        // not null.
        QVERIFY(wait_seen({"zelta/shop-window/state ", "\"source\": \"urgent\"", "\"urgent_until\": \"2"}));
        // Needs the due.zvl that resend saved.
        const QByteArray due = run_zeltactl({"encode", path("due.zvl")}).out;
        publish(QStringLiteral("zelta/shop-window/urgent/clear"), "PRESS");
        QCOMPARE(ptys[0].read(int(due.size()), 8000), due);
        QVERIFY(wait_seen({"zelta/shop-window/state ", "\"urgent_until\": null", "\"result\": \"sent\""}));
        // One unknown key refuses the whole message, although text and duration are well formed.
        // The text looks like a command line option, and nothing may reach the sign.
        publish(QStringLiteral("zelta/shop-window/urgent/set"), R"({"text": "--all-signs", "for": "30m", "x": 1})");
        QVERIFY(wait_seen({"zelta/shop-window/state ", "\"result\": \"refused\"", "unknown key"}));
        QCOMPARE(ptys[0].read(0, 200), QByteArray());
    }

    // What cannot be done sends nothing and says why in the state.
    void refused_data()
    {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("error");
        QTest::newRow("bad json") << "zelta/shop-window/playlist/set" << QByteArray("{\"entries\": [") << QByteArray("not valid JSON");
        QTest::newRow("json not a playlist") << "zelta/shop-window/playlist/set" << QByteArray("[1, 2]") << QByteArray("not valid JSON");
        // 64 * 1024 + 1 is 65537 bytes, one more than the limit allows.
        QTest::newRow("oversize") << "zelta/shop-window/text/set" << QByteArray(64 * 1024 + 1, 'a') << QByteArray("larger than 64 KiB");
        // The byte E9 opens a three-byte sequence in UTF-8, and here nothing follows it.
        QTest::newRow("not utf-8") << "zelta/shop-window/text/set" << QByteArray("Caf\xe9") << QByteArray("not valid UTF-8");
        QTest::newRow("empty") << "zelta/shop-window/text/set" << QByteArray("\n \n") << QByteArray("empty");
        QTest::newRow("a path") << "zelta/shop-window/playlist/set" << QByteArray("/etc/passwd") << QByteArray("not valid JSON");
        // "90" has no unit. The error is matched inside the state's JSON, where its quotation
        // marks are escaped, so the expected text holds a backslash before each of them.
        QTest::newRow("urgent: no duration") << "zelta/shop-window/urgent/set" << QByteArray(R"({"text": "x", "for": "90"})")
                                             << QByteArray("\\\"for\\\" takes a duration: 15m, 2h, 1h30m");
        // Seven days are 168 hours, so 169h is the first whole hour beyond the limit.
        QTest::newRow("urgent: over a week") << "zelta/shop-window/urgent/set" << QByteArray(R"({"text": "x", "for": "169h"})")
                                             << QByteArray("the end is more than 7 days ahead");
    }
    void refused()
    {
        QFETCH(QString, topic);
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, error);
        publish(topic, payload);
        QVERIFY(wait_seen({"zelta/shop-window/state ", "\"result\": \"refused\"", error}));
        QCOMPARE(ptys[0].read(0, 200), QByteArray());
        // Bad input must cost no more than the one command; the bridge goes on running.
        QCOMPARE(bridge.state(), QProcess::Running);
    }

    void unknown_sign()
    {
        publish(QStringLiteral("zelta/nobody/text/set"), "Hello");
        QVERIFY(wait_seen({"zelta/nobody/state ", "\"result\": \"refused\"", "no sign has the id"}));
        // The watch saw the answer because it was subscribed when it was sent. A client that comes
        // later finds nothing, so made-up ids do not pile up on the broker.
        QCOMPARE(retained(QStringLiteral("zelta/nobody/state")), QByteArray()); // not kept on the broker
        QCOMPARE(bridge.state(), QProcess::Running);
    }

    // A sign that is sending (its line held by XOFF) keeps the newest
    // command for after its send; the one it replaces is not sent, and the
    // log says so. Other signs go meanwhile.
    void newest_command_wins()
    {
        // The sends before set the line to XON/XOFF, which it keeps.
        termios t;
        QCOMPARE(::tcgetattr(ptys[0].spy(), &t), 0);
        // XOFF stops output only while IXON is set; without it the byte below would be ordinary
        // input and the send would not be held.
        QVERIFY(t.c_iflag & IXON);
        // 0x13 is XOFF, written from the sign's side of the line; 0x11 further down is XON, which
        // lets the output go on.
        QVERIFY(ptys[0].write("\x13"));
        QVERIFY(ptys[0].waitOutputStopped(true));
        const QByteArray first = encoded(R"({"entries": [{"text": "First"}]})");
        const QByteArray third = encoded(R"({"entries": [{"text": "Third"}]})");
        publish(QStringLiteral("zelta/shop-window/text/set"), "First");
        // "First" must be under way before the next command comes. Otherwise "Second" could
        // replace it while it still waits, and the expected bytes would differ.
        QVERIFY(wait_seen({"zelta/shop-window/state ", "\"state\": \"sending\""}));
        publish(QStringLiteral("zelta/shop-window/text/set"), "Second");
        // A different kind of command on purpose: what waits is one command for each sign, whether
        // it is a text or a playlist.
        publish(QStringLiteral("zelta/shop-window/playlist/set"), R"({"entries": [{"text": "Third"}]})");
        QVERIFY(wait_said(bridge, bridge_said,
                          "Shop window: a newer playlist/set replaces the text/set waiting for the sign, which is not sent"));

        const QByteArray other = encoded(R"({"entries": [{"text": "Meanwhile"}]})");
        publish(QStringLiteral("zelta/kavarna/text/set"), "Meanwhile");
        QCOMPARE(ptys[1].read(int(other.size()), 8000), other);

        QVERIFY(ptys[0].write("\x11"));
        // The bytes of "Third" must follow those of "First" directly, so a "Second" sent between
        // them would show. The last read of this test catches one sent afterwards.
        QCOMPARE(ptys[0].read(int(first.size() + third.size()), 8000), first + third);
        QVERIFY(wait_seen({"zelta/shop-window/text Third"}));
        QCOMPARE(ptys[0].read(0, 500), QByteArray());
    }

    // The broker goes away and comes back empty: the bridge connects again,
    // publishes everything again and takes commands.
    void broker_restart()
    {
        // start_watch needs its process to have ended before it can start it again, and it empties
        // seen, so the waits below cannot be met by messages from before the restart.
        watch.kill();
        watch.waitForFinished();
        broker.stop();
        QTest::qWait(300);
        QVERIFY(broker.start_again());
        start_watch();
        QVERIFY(wait_seen({"zelta/bridge/available online"}, 10000));
        // The broker lost its retained messages, so these values can come only from the bridge
        // publishing them again. They are what newest_command_wins left on Kavárna.
        QVERIFY(wait_seen({"zelta/kavarna/state ", "\"source\": \"mqtt\""}));
        QVERIFY(wait_seen({"zelta/kavarna/text Meanwhile"}));
        const QByteArray want = encoded(R"({"entries": [{"text": "Back"}]})");
        publish(QStringLiteral("zelta/shop-window/text/set"), "Back");
        QCOMPARE(ptys[0].read(int(want.size()), 8000), want);
    }

    // kill -9 leaves the will: offline.
    void will_after_kill()
    {
        ::kill(pid_t(bridge.processId()), SIGKILL);
        bridge.waitForFinished();
        // A process killed by SIGKILL cannot send anything, so this message is the will, which the
        // broker publishes when the connection breaks. It is retained, so later clients learn of
        // it too.
        QVERIFY(wait_seen({"zelta/bridge/available offline"}));
        QCOMPARE(retained(QStringLiteral("zelta/bridge/available")), QByteArray("offline"));
        start_bridge();
    }

    void refused_to_start_data()
    {
        // Exit code 1 stands for a start that was refused, 2 for a wrong command line.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("wrong password") << QStringList{} << QByteArray("wrong\n") << 0600 << 1
                                        << QByteArray("The broker refused the user name or password");
        QTest::newRow("unknown user") << QStringList{"--user", "mallory"} << QByteArray("bridge-pass\n") << 0600 << 1
                                      << QByteArray("The broker refused the user name or password");
        QTest::newRow("others can read") << QStringList{} << QByteArray("bridge-pass\n") << 0644 << 1
                                         << QByteArray("has mode 0644");
        QTest::newRow("group can read") << QStringList{} << QByteArray("bridge-pass\n") << 0640 << 1
                                        << QByteArray("has mode 0640");
        QTest::newRow("password given") << QStringList{"--password", "x"} << QByteArray("bridge-pass\n") << 0600 << 2
                                        << QByteArray("not taken on the command line");
    }
    void refused_to_start()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, password);
        QFETCH(int, mode);
        QFETCH(int, exit);
        QFETCH(QByteArray, message);
        const QString file = path("other-pass");
        QFile::remove(file);
        write_file(file, password, mode);
        // The main bridge is still connected, and a broker drops a client when another one
        // connects with the same client id, so this run needs an id of its own.
        const ZeltactlResult r = run_zeltactl(QStringList{"mqtt", "--password-file", file, "--client-id", "other"} + args);
        QCOMPARE(r.exit_code, exit);
        QVERIFY2(r.err.contains(message), r.err.constData());
        if (message.startsWith("has mode"))
            QVERIFY(r.err.contains(QFile::encodeName(file)));
    }

    void password_kept_in_settings()
    {
        const QString ini = QFile::decodeName(zelta::mqtt_settings_path(zelta::SignPlace::Machine));
        // write_file does not make missing folders, so the settings folder is made first.
        QDir().mkpath(QFileInfo(ini).path());
        write_file(ini, "[mqtt]\nbroker=mqtt://127.0.0.1:1\npassword=secret\n", 0644);
        const ZeltactlResult r = run_zeltactl({"mqtt", "--system"});
        QCOMPARE(r.exit_code, 1);
        QVERIFY2(r.err.contains("a password is not kept in this file"), r.err.constData());
    }

    // What a TLS connection meets, in the words the bridge and the window
    // both show.
    void tls_check_data()
    {
        // The listener column goes through listener_port; an empty ca leaves the system's
        // authorities in charge. In the expected text %1 stands for the authority's file and %2
        // for the port, both filled in by tls_check.
        QTest::addColumn<QString>("listener");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("said");
        QTest::newRow("trusted") << "tls" << "test-ca" << "bridge-pass" << true << "Connected to 127.0.0.1:%2";
        QTest::newRow("another authority") << "tls" << "other-ca" << "bridge-pass" << false
                                           << "The broker's certificate is not trusted: no authority in %1 signed it";
        QTest::newRow("system's authorities") << "tls" << "" << "bridge-pass" << false
                                              << "no authority in the system's certificates signed it";
        QTest::newRow("another host") << "other-host" << "test-ca" << "bridge-pass" << false
                                      << "The broker's certificate is for another host, not 127.0.0.1";
        QTest::newRow("expired") << "expired" << "test-ca" << "bridge-pass" << false
                                 << "The broker's certificate has expired (or this computer's clock is wrong)";
        QTest::newRow("no TLS there") << "plain" << "test-ca" << "bridge-pass" << false
                                      << "The secure connection to 127.0.0.1:%2 failed: the broker does not speak TLS there";
        QTest::newRow("wrong password") << "tls" << "test-ca" << "wrong" << false
                                        << "The broker refused the user name or password";
    }
    void tls_check()
    {
        QFETCH(QString, listener);
        QFETCH(QString, ca);
        QFETCH(QString, password);
        QFETCH(bool, connected);
        QFETCH(QString, said);
        const int at = listener_port(listener);
        zelta::MqttSettings s;
        s.broker = QStringLiteral("mqtts://127.0.0.1:%1").arg(at);
        s.user = QStringLiteral("zelta");
        if (!ca.isEmpty())
            s.ca_file = QFile::encodeName(path(qPrintable(ca + ".crt")));
        const zelta::MqttTestResult r = zelta::test_mqtt_connection(s, password.toStdString(), 8000);
        said.replace(QLatin1String("%1"), QFile::decodeName(s.ca_file)).replace(QLatin1String("%2"), QString::number(at));
        QVERIFY2(r.connected == connected, r.said.c_str());
        QVERIFY2(QString::fromStdString(r.said).contains(said), r.said.c_str());
    }

    // The bridge over TLS: commands come, and a clean stop leaves
    // "offline" behind, acknowledged by the broker before the bridge ends.
    void tls_bridge()
    {
        // A second bridge beside the main one, for the same signs. Its own prefix keeps their
        // commands apart, its own client id keeps the broker from dropping either, and the user
        // and password file come from the stored settings.
        QProcess secure;
        QByteArray said;
        secure.start(qEnvironmentVariable("ZELTACTL"),
                     {"mqtt", "--broker", QStringLiteral("mqtts://127.0.0.1:%1").arg(tls_port), "--ca-file",
                      path("test-ca.crt"), "--prefix", "tls", "--discovery-prefix", "", "--client-id", "tls-bridge"});
        QVERIFY(secure.waitForStarted());
        QVERIFY(wait_said(secure, said, "connected to 127.0.0.1"));
        // Read as a retained message, since the watch does not cover the tls prefix.
        QTRY_COMPARE_WITH_TIMEOUT(retained(QStringLiteral("tls/bridge/available")), QByteArray("online"), 8000);
        const QByteArray want = encoded(R"({"entries": [{"text": "Secure"}]})");
        publish(QStringLiteral("tls/kavarna/text/set"), "Secure");
        QCOMPARE(ptys[1].read(int(want.size()), 8000), want);
        secure.terminate();
        QVERIFY(secure.waitForFinished(5000));
        QCOMPARE(secure.exitCode(), 0);
        // After a clean disconnect the broker discards the will, so this "offline" must have been
        // published by the bridge itself before it ended.
        QCOMPARE(retained(QStringLiteral("tls/bridge/available")), QByteArray("offline"));
        // Adds what was logged after the last wait_said, so the check below covers the shutdown as
        // well.
        said += secure.readAllStandardError();
        QVERIFY2(!said.contains("did not acknowledge"), said.constData());
    }

    // A certificate that will not be trusted is not mended by trying again:
    // the bridge ends, saying why. An expired one may be renewed (or the
    // clock set right), a broker without TLS there may get it: the bridge
    // keeps trying, saying so.
    void tls_bridge_refused_data()
    {
        // The ends column tells whether the bridge must give up with exit code 1 or go on trying
        // until it is stopped.
        QTest::addColumn<QString>("listener");
        QTest::addColumn<QString>("ca");
        QTest::addColumn<bool>("ends");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("another authority") << "tls" << "other-ca" << true << QByteArray("The broker's certificate is not trusted");
        QTest::newRow("another host") << "other-host" << "test-ca" << true
                                      << QByteArray("The broker's certificate is for another host, not 127.0.0.1");
        QTest::newRow("expired") << "expired" << "test-ca" << false << QByteArray("The broker's certificate has expired");
        QTest::newRow("no TLS there") << "plain" << "test-ca" << false << QByteArray("the broker does not speak TLS there");
    }
    void tls_bridge_refused()
    {
        QFETCH(QString, listener);
        QFETCH(QString, ca);
        QFETCH(bool, ends);
        QFETCH(QByteArray, message);
        const int at = listener_port(listener);
        QProcess p;
        QByteArray said;
        p.start(qEnvironmentVariable("ZELTACTL"), {"mqtt", "--broker", QStringLiteral("mqtts://127.0.0.1:%1").arg(at),
                                                   "--ca-file", path(qPrintable(ca + ".crt")), "--prefix", "tls",
                                                   "--discovery-prefix", "", "--client-id", "tls-refused"});
        QVERIFY(p.waitForStarted());
        QVERIFY(wait_said(p, said, message));
        if (ends) {
            // The end may already have been noticed inside wait_said. waitForFinished returns
            // false for a process that is no longer running, so the state is looked at first.
            QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(5000));
            QCOMPARE(p.exitCode(), 1);
            QCOMPARE(said.count(message), 1); // no loop of tries
        } else {
            QVERIFY(wait_said(p, said, "trying again"));
            // Long enough to show that the bridge stays up after announcing another try. Being
            // stopped while it retries still counts as a clean end, with exit code 0.
            QTest::qWait(1500);
            QCOMPARE(p.state(), QProcess::Running);
            p.terminate();
            QVERIFY(p.waitForFinished(5000));
            QCOMPARE(p.exitCode(), 0);
        }
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMqttBridge)
#include "test_mqttbridge.moc"
