// Many sites: two sites' mosquittos bridged over TLS to a central one, all
// on 127.0.0.1 and run with the README's own files; at each site the bridge
// to the signs against the site's broker, a pseudo-terminal as its sign.
#include "mosquitto.h"
#include "ptypair.h"
#include "tcpproxy.h"
#include "testca.h"
#include "zeltactl_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>

namespace {

// The README's code block whose first line is the given one.
QByteArray readme_block(const QByteArray& first_line)
{
    QFile f(QStringLiteral(ZELTA_README));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = f.readAll();
    const qsizetype at = text.indexOf("```conf\n" + first_line + '\n');
    if (at < 0)
        return {};
    const qsizetype from = text.indexOf('\n', at) + 1;
    return text.mid(from, text.indexOf("```", from) - from);
}

// Without the lines that the fixture writes for its own port and files.
QByteArray without_listener(const QByteArray& config)
{
    QByteArray out;
    for (const QByteArray& line : config.split('\n'))
        if (!line.startsWith("listener ") && !line.startsWith("allow_anonymous ") && !line.startsWith("password_file ")
            && !line.startsWith("acl_file "))
            out += line + '\n';
    return out;
}

// A site: its broker, its sign and the bridge to it, with settings and
// records of its own.
struct Site {
    Site(const QString& folder, const QString& site_name) : name(site_name), broker(folder, site_name)
    {
        env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "ZELTA_SYSTEM_CONFIG_DIR", "ZELTA_SYSTEM_STATE_DIR", "ZELTA_LOCK_DIR"})
            env.insert(QLatin1String(v), QDir(folder).filePath(site_name + QLatin1Char('-') + QLatin1String(v)));
    }
    ZeltactlResult zeltactl(const QStringList& args) const { return run_program("ZELTACTL", args, {}, {}, env); }
    QByteArray prefix() const { return "zelta/" + name.toUtf8(); }

    QString name;
    Mosquitto broker;
    PtyPair pty;
    QProcess bridge;
    QProcessEnvironment env;
    QByteArray password; // its user's on the central broker
};

} // namespace

class TestMqttSites : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    Mosquitto central{dir.path(), QStringLiteral("central")};
    Site brno{dir.path(), QStringLiteral("brno")};
    Site praha{dir.path(), QStringLiteral("praha")};
    std::unique_ptr<TcpProxy> brno_line; // between Brno's broker and the centre
    QProcess watch; // everything on the central broker, as Home Assistant sees it
    QByteArray seen;

    QString path(const char* name) const { return dir.filePath(QLatin1String(name)); }

    // mosquitto_pub and mosquitto_sub options for a broker as a user (empty:
    // anonymous), with the user's password unless another is given.
    QStringList client(const Mosquitto& broker, const QString& user, QString password = {}) const
    {
        QStringList args = {"-h", "127.0.0.1", "-p", QString::number(broker.port()), "-q", "1"};
        if (&broker == &central)
            args += {"--cafile", path("test-ca.crt")};
        if (password.isEmpty())
            for (const Site* site : {&brno, &praha})
                password = user == site->name ? QString::fromUtf8(site->password) : password;
        if (!user.isEmpty())
            args += {"-u", user, "-P", password.isEmpty() ? user + QStringLiteral("-pass") : password};
        return args;
    }

    // Whether the broker took the message (a refused login fails; a
    // publish the ACL denies is taken and dropped, as MQTT 3.1.1 has it).
    bool publish(const QStringList& client_args, const QString& topic, const QByteArray& payload)
    {
        QProcess p;
        p.start(QStringLiteral("mosquitto_pub"), client_args + QStringList{"-t", topic, "-s"});
        if (!p.waitForStarted())
            return false;
        p.write(payload);
        p.closeWriteChannel();
        return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    QByteArray retained(const QStringList& client_args, const QString& topic)
    {
        QProcess p;
        p.start(QStringLiteral("mosquitto_sub"), client_args + QStringList{"-t", topic, "-C", "1", "-W", "2"});
        p.waitForFinished(5000);
        return p.readAllStandardOutput().trimmed();
    }

    void start_watch()
    {
        seen.clear();
        watch.start(QStringLiteral("mosquitto_sub"),
                    client(central, "homeassistant") + QStringList{"-t", "zelta/#", "-t", "homeassistant/#", "-v"});
        QVERIFY(watch.waitForStarted());
    }

    // Waits for a line seen on the central broker holding every one of the
    // parts; from: where in what was seen to look.
    bool wait_seen(const QList<QByteArray>& parts, int timeout_ms = 10000, qsizetype from = 0)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeout_ms) {
            seen += watch.readAllStandardOutput();
            for (const QByteArray& line : seen.mid(from).split('\n')) {
                bool all = true;
                for (const QByteArray& p : parts)
                    all = all && line.contains(p);
                if (all)
                    return true;
            }
            watch.waitForReadyRead(50);
        }
        qWarning("seen on the central broker:\n%s", seen.mid(from).constData());
        return false;
    }
    bool seen_since(qsizetype from, const QByteArray& part)
    {
        seen += watch.readAllStandardOutput();
        return seen.mid(from).contains(part);
    }

    // The site's broker with the README's files, bridged to the centre,
    // and the bridge to its sign "Shop window".
    void start_site(Site& site, const QByteArray& conf, const QByteArray& acl)
    {
        QVERIFY(site.broker.start({{"zelta", "zelta-pass"}, {"till", "till-pass"}, {"guest", "guest-pass"}}, acl,
                                  without_listener(conf)));
        QVERIFY(site.pty.ok() && site.pty.spy() >= 0);
        QCOMPARE(site.zeltactl({"sign", "add", "Shop window", "--port", site.pty.slavePath()}).exit_code, 0);
        const QString pass_file = path("zelta.pass");
        QFile f(pass_file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("zelta-pass\n");
        f.close();
        ::chmod(QFile::encodeName(pass_file).constData(), 0600);
        const ZeltactlResult c = site.zeltactl({"mqtt", "configure", "--broker", site.broker.url(), "--user", "zelta",
                                                "--password-file", pass_file, "--prefix", QString::fromUtf8(site.prefix())});
        QVERIFY2(c.exit_code == 0, c.err.constData());
        site.bridge.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        site.bridge.setProcessEnvironment(site.env);
        site.bridge.start(qEnvironmentVariable("ZELTACTL"), {"mqtt"});
        QVERIFY(site.bridge.waitForStarted());
        QVERIFY(wait_seen({site.prefix() + "/bridge/available online"}));
    }

    QByteArray encoded(const QByteArray& text)
    {
        QFile f(path("want.json"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        f.write(QJsonDocument(QJsonObject{{"entries", QJsonArray{QJsonObject{{"text", QString::fromUtf8(text)}}}}}).toJson());
        f.close();
        return run_zeltactl({"encode", "--json", path("want.json"), "--fit"}).out;
    }

    // A text published by one who may: it reaches the site's sign as its
    // bytes.
    void reaches_sign(const QStringList& client_args, Site& site, const QByteArray& text)
    {
        const QByteArray want = encoded(text);
        QVERIFY(!want.isEmpty());
        QVERIFY(publish(client_args, QString::fromUtf8(site.prefix() + "/shop-window/text/set"), text));
        QCOMPARE(site.pty.read(int(want.size()), 8000), want);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        use_folders_under(dir.path());
        QVERIFY(make_certificate(dir.path(), "test-ca") && make_certificate(dir.path(), "central", "IP:127.0.0.1,DNS:localhost", "test-ca"));

        // The central broker: TLS, the README's users and ACL.
        QByteArray central_conf = readme_block("# /etc/mosquitto/conf.d/zelta.conf on the central broker");
        const QByteArray central_acl = readme_block("# /etc/mosquitto/zelta.acl on the central broker");
        QVERIFY(central_conf.contains("/etc/mosquitto/certs/central.crt") && central_conf.contains("/etc/mosquitto/certs/central.key"));
        QVERIFY(!central_acl.isEmpty());
        central_conf.replace("/etc/mosquitto/certs/central.crt", QFile::encodeName(path("central.crt")))
            .replace("/etc/mosquitto/certs/central.key", QFile::encodeName(path("central.key")));
        // Each site's broker connects as the site's user, its password in
        // the site's file; the second site's file is the first's with the
        // site's name changed.
        const QByteArray site_conf = readme_block("# /etc/mosquitto/conf.d/zelta.conf at the site");
        const QByteArray site_acl = readme_block("# /etc/mosquitto/zelta.acl at the site");
        QVERIFY(site_conf.contains("address central.example.com:8883\n") && site_conf.contains("/etc/mosquitto/certs/central-ca.crt"));
        QVERIFY(site_conf.contains("remote_username brno\n") && !site_acl.isEmpty());
        const QRegularExpressionMatch pass =
            QRegularExpression(QStringLiteral("\nremote_password (\\S+)\n")).match(QString::fromUtf8(site_conf));
        QVERIFY(pass.hasMatch());
        brno.password = pass.captured(1).toUtf8();
        praha.password = QByteArray(brno.password).replace("brno", "praha");
        // A user that only reads, and one the ACL does not name.
        QVERIFY(central.start({{"office", "office-pass"}, {"homeassistant", "homeassistant-pass"}, {"monitor", "monitor-pass"},
                               {"brno", QString::fromUtf8(brno.password)}, {"praha", QString::fromUtf8(praha.password)},
                               {"guest", "guest-pass"}},
                              central_acl, without_listener(central_conf)));
        const auto here = [&](QByteArray conf, int port) {
            return conf.replace("central.example.com:8883", "127.0.0.1:" + QByteArray::number(port))
                .replace("/etc/mosquitto/certs/central-ca.crt", QFile::encodeName(path("test-ca.crt")));
        };
        brno_line = std::make_unique<TcpProxy>(central.port());
        QVERIFY(brno_line->start());
        start_watch();
        start_site(brno, here(site_conf, brno_line->port()), site_acl);
        start_site(praha, here(QByteArray(site_conf).replace("brno", "praha"), central.port()), site_acl);
    }

    void cleanupTestCase()
    {
        for (QProcess* p : {&brno.bridge, &praha.bridge, &watch}) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
        }
        brno.broker.stop();
        praha.broker.stop();
        central.stop();
    }

    // Home Assistant and head office on the central broker, and the till
    // at the site; the state and text come back to the centre.
    void text_reaches_sign_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("shown"); // fitted to the display
        QTest::newRow("Home Assistant at the centre") << "central" << "homeassistant" << QByteArray("Vyprodáno") << QByteArray("Vyprodano");
        QTest::newRow("head office") << "central" << "office" << QByteArray("Zítra v 8") << QByteArray("Zitra v 8");
        QTest::newRow("the till at the site") << "site" << "till" << QByteArray("Káva 45 Kč") << QByteArray("Kava 45 Kc");
    }
    void text_reaches_sign()
    {
        QFETCH(QString, where);
        QFETCH(QString, user);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, shown);
        const qsizetype from = seen.size();
        reaches_sign(client(where == "central" ? central : brno.broker, user), brno, text);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(wait_seen({"zelta/brno/shop-window/state ", "\"source\": \"mqtt\"", "\"result\": \"sent\""}, 10000, from));
        QVERIFY(wait_seen({"zelta/brno/shop-window/text " + shown}, 10000, from));
    }

    // Home Assistant at the centre finds each site's sign, bound to the
    // site's bridge: two signs of one name, two devices. The centre also
    // sees each site's connection.
    void home_assistant_at_the_centre()
    {
        QStringList devices;
        for (const Site* site : {&brno, &praha}) {
            const QByteArray p = site->prefix();
            const QString node = QString::fromUtf8(QByteArray(p).replace('/', '-'));
            const QJsonObject text = QJsonDocument::fromJson(retained(client(central, "homeassistant"),
                                                                      "homeassistant/text/" + node + "/shop-window/config"))
                                         .object();
            QCOMPARE(text.value("command_topic").toString(), p + "/shop-window/text/set");
            QCOMPARE(text.value("state_topic").toString(), p + "/shop-window/text");
            QCOMPARE(text.value("availability_topic").toString(), p + "/bridge/available");
            QCOMPARE(text.value("device").toObject().value("name").toString(), "Shop window");
            devices += text.value("device").toObject().value("identifiers").toArray().first().toString();
            devices += text.value("unique_id").toString();
            QVERIFY(!retained(client(central, "homeassistant"), "homeassistant/button/" + node + "/shop-window/config").isEmpty());
            QCOMPARE(retained(client(central, "monitor"), p + "/bridge/connected"), QByteArray("1"));
            QCOMPARE(retained(client(central, "monitor"), p + "/bridge/available"), QByteArray("online"));
        }
        QCOMPARE(devices.size(), 4);
        QVERIFY(devices[0] != devices[2] && devices[1] != devices[3]);
    }

    // A text for one site reaches that site's sign, not the other's.
    void each_site_its_own_sign()
    {
        reaches_sign(client(central, "office"), praha, "Praha hlavní");
        QCOMPARE(brno.pty.read(0, 200), QByteArray());
        reaches_sign(client(central, "office"), brno, "Brno");
        QCOMPARE(praha.pty.read(0, 200), QByteArray());
    }

    // Nobody else changes the sign, on either broker: after each attempt a
    // text from one who may, on the same broker (so it comes after it), is
    // the first and only thing the sign gets.
    void nobody_else_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("anonymous at the centre") << "central" << "" << "";
        QTest::newRow("a user that only reads") << "central" << "monitor" << "";
        QTest::newRow("another site's user") << "central" << "praha" << "";
        QTest::newRow("a user the ACL does not name") << "central" << "guest" << "";
        QTest::newRow("a wrong password") << "central" << "office" << "not-it";
        QTest::newRow("anonymous at the site") << "site" << "" << "";
        QTest::newRow("a user the site's ACL does not name") << "site" << "guest" << "";
    }
    void nobody_else()
    {
        QFETCH(QString, where);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const Mosquitto& broker = where == "central" ? central : brno.broker;
        const QStringList intruder = client(broker, user, password);
        publish(intruder, QStringLiteral("zelta/brno/shop-window/text/set"), "Intruder");
        publish(intruder, QStringLiteral("zelta/all/playlist/set"), R"({"entries": [{"text": "Intruder"}]})");
        reaches_sign(client(broker, where == "central" ? "office" : "till"), brno, "Ours");
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(brno.pty.read(0, 200), QByteArray());
    }

    // A site reaches only its own topics at the centre: what its users
    // publish for another site goes no further than its own broker.
    void site_kept_to_its_own()
    {
        const qsizetype from = seen.size();
        const QStringList till = client(brno.broker, "till");
        QVERIFY(publish(till, QStringLiteral("zelta/praha/shop-window/text/set"), "From Brno"));
        QVERIFY(publish(client(brno.broker, "zelta"), QStringLiteral("homeassistant/text/zelta-praha/shop-window/config"), "{}"));
        // Sent after them on the same connection, so seen after them.
        reaches_sign(till, brno, "Ours");
        QVERIFY(wait_seen({"zelta/brno/shop-window/text/set Ours"}, 10000, from));
        QVERIFY(!seen_since(from, "From Brno"));
        QVERIFY(!seen_since(from, "homeassistant/text/zelta-praha/shop-window/config {}"));
        QCOMPARE(praha.pty.read(0, 200), QByteArray());
    }

    // The line from a site to the centre goes down: the centre reads the
    // site as cut off, and a text published there meanwhile waits for the
    // site and reaches its sign once the line is back.
    void text_waits_while_the_line_is_down()
    {
        const qsizetype from = seen.size();
        brno_line->cut();
        QVERIFY(wait_seen({"zelta/brno/bridge/connected 0"}, 10000, from));
        const QByteArray want = encoded("Až budete zpět");
        QVERIFY(publish(client(central, "office"), QStringLiteral("zelta/brno/shop-window/text/set"), "Až budete zpět"));
        QCOMPARE(brno.pty.read(0, 300), QByteArray());
        QVERIFY(brno_line->start());
        QVERIFY(wait_seen({"zelta/brno/bridge/connected 1"}, 60000, from));
        QCOMPARE(brno.pty.read(int(want.size()), 10000), want);
    }

    // The site's broker stops: the centre reads the site as cut off; it
    // starts again, the bridges connect again, the state comes back and a
    // text from the centre reaches the sign.
    void site_broker_restarted()
    {
        qsizetype from = seen.size();
        brno.broker.stop();
        QVERIFY(wait_seen({"zelta/brno/bridge/connected 0"}, 10000, from));
        from = seen.size();
        QVERIFY(brno.broker.start_again());
        QVERIFY(wait_seen({"zelta/brno/bridge/connected 1"}, 15000, from));
        // The bridge to the signs is back on the site's broker.
        QVERIFY(wait_seen({"zelta/brno/bridge/available online"}, 15000, from));
        QVERIFY(wait_seen({"zelta/brno/shop-window/state ", "\"result\": \"sent\""}, 15000, from));
        reaches_sign(client(central, "office"), brno, "Zpět");
    }

    // The site's bridge to the signs killed: the centre reads it offline.
    void will_reaches_the_centre()
    {
        const qsizetype from = seen.size();
        ::kill(pid_t(brno.bridge.processId()), SIGKILL);
        brno.bridge.waitForFinished();
        QVERIFY(wait_seen({"zelta/brno/bridge/available offline"}, 10000, from));
        QCOMPARE(retained(client(central, "monitor"), "zelta/brno/bridge/available"), QByteArray("offline"));
        QCOMPARE(retained(client(central, "monitor"), "zelta/praha/bridge/available"), QByteArray("online"));
    }
};

QTEST_GUILESS_MAIN(TestMqttSites)
#include "test_mqttsites.moc"
