// Ports on a serial device server: zeltactl send against a real ser2net
// serving one end of a pseudo-terminal pair.
#include "ptypair.h"
#include "ser2net.h"
#include "zeltactl_run.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <termios.h>

namespace {

// n entries of 16 characters each: 24 bytes, a fifth of a second, each.
QByteArray playlist_json(int n)
{
    QByteArray json = "{\"entries\": [";
    for (int i = 0; i < n; ++i)
        json += QByteArray(i ? ", " : "") + "{\"text\": \"Entry " + QByteArray::number(i).rightJustified(10, '0')
                + "\", \"mode\": 4, \"speed\": 1, \"duration\": 1}";
    return json + "]}";
}

} // namespace

class TestNetPort : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString json_file(int n)
    {
        const QString path = dir.filePath(QStringLiteral("p%1.json").arg(n));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(playlist_json(n));
        return path;
    }

private slots:
    void initTestCase()
    {
        if (!Ser2Net::available())
            QSKIP("ser2net is not installed (./dev test installs it)");
    }

    // The bytes of encode, and (RFC 2217) the line settings asked of the
    // server while the connection stands: a pseudo-terminal keeps speed
    // and IXON but forces 8 bits without parity, so those are not read.
    void delivers_the_bytes_data()
    {
        QTest::addColumn<QString>("accepter");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("rfc2217") << "telnet(rfc2217)" << "rfc2217";
        QTest::newRow("raw tcp") << "tcp" << "tcp";
    }
    void delivers_the_bytes()
    {
        QFETCH(QString, accepter);
        QFETCH(QString, scheme);
        PtyPair pty;
        QVERIFY(pty.ok() && pty.spy() >= 0);
        Ser2Net server(accepter, pty.slavePath());
        QVERIFY(server.start());
        const QString json = json_file(16);
        const QByteArray want = run_zeltactl({"encode", "--json", json}).out;
        QVERIFY(want.size() > 300);

        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"), {"send", "--json", json, "--port", server.url(scheme.toLatin1())});
        QByteArray got;
        bool saw_settings = false;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < want.size() && timer.elapsed() < 30000) {
            got += pty.read(0, 50);
            termios t;
            if (!got.isEmpty() && tcgetattr(pty.spy(), &t) == 0 && cfgetospeed(&t) == B1200 && (t.c_iflag & IXON))
                saw_settings = true;
        }
        QVERIFY(send.waitForFinished(30000));
        QCOMPARE(send.exitCode(), 0);
        QCOMPARE(got, want);
        QCOMPARE(saw_settings, scheme == "rfc2217");
    }

    // The far end holds the line (XOFF) for 5 s: the send waits, then completes.
    void waits_while_held()
    {
        PtyPair pty;
        QVERIFY(pty.ok() && pty.spy() >= 0);
        Ser2Net server("telnet(rfc2217)", pty.slavePath());
        QVERIFY(server.start());
        const QString json = json_file(16);
        const QByteArray want = run_zeltactl({"encode", "--json", json}).out;
        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"), {"send", "--json", json, "--port", server.url("rfc2217")});
        QByteArray got = pty.read(1, 10000);
        QVERIFY(!got.isEmpty());
        QVERIFY(pty.write("\x13"));
        QVERIFY(pty.waitOutputStopped(true));
        got += pty.read(0, 5000);
        QVERIFY(got.size() < want.size());
        QVERIFY(pty.write("\x11"));
        got += pty.read(want.size() - got.size(), 20000);
        QVERIFY(send.waitForFinished(30000));
        QCOMPARE(send.exitCode(), 0);
        QCOMPARE(got, want);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("accepter"); // empty: nothing listens
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("RFC 2217 off") << "telnet(rfc2217=false)"
                                      << QByteArray("zeltactl: send: SetCommState function failed (win error code: 22). "
                                                    "The device server refused 1200 bit/s\n");
        QTest::newRow("nothing listening") << ""
                                           << QByteArray("zeltactl: send: Unable to open com port (win error code: 111). "
                                                         "Connection refused: is the device server on and its port set up?\n");
    }
    void failures()
    {
        QFETCH(QString, accepter);
        QFETCH(QByteArray, said);
        PtyPair pty;
        QVERIFY(pty.ok() && pty.spy() >= 0);
        Ser2Net server(accepter, pty.slavePath());
        QVERIFY(accepter.isEmpty() || server.start());
        const QString url = accepter.isEmpty() ? QStringLiteral("rfc2217://127.0.0.1:%1").arg(Ser2Net::free_port())
                                               : server.url("rfc2217");
        QElapsedTimer timer;
        timer.start();
        const auto r = run_zeltactl({"send", "--json", json_file(2), "--port", url});
        QCOMPARE(r.exit_code, 1);
        QCOMPARE(r.err, said);
        // Told at once, not after the time the server has to answer.
        QVERIFY2(timer.elapsed() < 5000, QByteArray::number(timer.elapsed()).constData());
        QCOMPARE(pty.read(0, 200), QByteArray());
    }

    // The server killed mid-send: an error, never a hang.
    void server_killed()
    {
        PtyPair pty;
        QVERIFY(pty.ok() && pty.spy() >= 0);
        Ser2Net server("telnet(rfc2217)", pty.slavePath());
        QVERIFY(server.start());
        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"), {"send", "--json", json_file(40), "--port", server.url("rfc2217")});
        QVERIFY(!pty.read(1, 10000).isEmpty());
        server.kill();
        QVERIFY(send.waitForFinished(35000));
        QCOMPARE(send.exitStatus(), QProcess::NormalExit);
        QCOMPARE(send.exitCode(), 1);
        const QByteArray err = send.readAllStandardError();
        QVERIFY2(err.startsWith("zeltactl: send: WriteFile function failed"), err.constData());
    }
};

QTEST_GUILESS_MAIN(TestNetPort)
#include "test_netport.moc"
