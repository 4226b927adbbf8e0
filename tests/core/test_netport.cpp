// Ports on a serial device server: zeltactl send against a real ser2net
// serving one end of a pseudo-terminal pair, and against servers of the
// test's own that answer nothing or take nothing.
#include "ptypair.h"
#include "ser2net.h"
#include "zeltactl_run.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <vector>

namespace {

// A server on 127.0.0.1 that takes every connection, writes `greeting` to
// it and then neither reads nor writes: a device server that never
// answers, or (with a small receive buffer) one that stops taking bytes.
class QuietServer {
public:
    explicit QuietServer(const QByteArray& greeting = {}, int receive_buffer = 0) : greeting_(greeting)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0) // taken over by the connections it accepts
            ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 8) == 0
            && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        if (port_)
            thread_ = std::thread([this] { accept_all(); });
    }
    ~QuietServer()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int fd : connections_)
            ::close(fd);
        ::close(listener_);
    }
    QuietServer(const QuietServer&) = delete;
    QuietServer& operator=(const QuietServer&) = delete;

    bool ok() const { return port_ != 0; }
    QString url(const char* scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port_); }

    // The bytes that have arrived and wait unread.
    int unread()
    {
        const std::lock_guard lock(mutex_);
        int total = 0;
        for (int fd : connections_) {
            int n = 0;
            if (::ioctl(fd, FIONREAD, &n) == 0)
                total += n;
        }
        return total;
    }

private:
    void accept_all()
    {
        while (!done_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            if (!greeting_.isEmpty() && ::write(fd, greeting_.constData(), size_t(greeting_.size())) != greeting_.size())
                qWarning("the greeting did not go out whole");
            const std::lock_guard lock(mutex_);
            connections_.push_back(fd);
        }
    }

    QByteArray greeting_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::vector<int> connections_;
    std::thread thread_;
};

// One entry with a text of 8 MB: more than the socket buffers on the way
// and a device server's own hold, written as one piece.
QByteArray huge_playlist_json()
{
    return "{\"entries\": [{\"text\": \"" + QByteArray(8 << 20, 'x') + "\", \"mode\": 1, \"speed\": 1, \"duration\": 1}]}";
}

// Waits until no more bytes have arrived at the server for ms, at most
// timeout_ms: the server's own buffer is full and the rest waits with us.
bool arrivals_stopped(QuietServer& server, int ms, int timeout_ms)
{
    QElapsedTimer total, still;
    total.start();
    still.start();
    int seen = server.unread();
    while (total.elapsed() < timeout_ms) {
        QTest::qWait(100);
        const int now = server.unread();
        if (now != seen || now == 0) {
            seen = now;
            still.restart();
        } else if (still.elapsed() >= ms) {
            return true;
        }
    }
    return false;
}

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
    QString huge_json_file()
    {
        const QString path = dir.filePath(QStringLiteral("huge.json"));
        QFile f(path);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write(huge_playlist_json());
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
        QTest::addColumn<QString>("host");
        QTest::newRow("rfc2217") << "telnet(rfc2217)" << "rfc2217" << "127.0.0.1";
        QTest::newRow("raw tcp") << "tcp" << "tcp" << "127.0.0.1";
        // rfc2217://[::1]:PORT
        QTest::newRow("rfc2217 over IPv6") << "telnet(rfc2217)" << "rfc2217" << "::1";
    }
    void delivers_the_bytes()
    {
        QFETCH(QString, accepter);
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        if (host == QLatin1String("::1") && Ser2Net::free_port(true) == 0)
            QSKIP("this machine has no IPv6 loopback address (::1)");
        PtyPair pty;
        QVERIFY(pty.ok() && pty.spy() >= 0);
        Ser2Net server(accepter, pty.slavePath(), host);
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
        if (host != QLatin1String("127.0.0.1"))
            QVERIFY2(server.url("x").contains("[" + host + "]"), qPrintable(server.url("x")));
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

    // A server that takes the connection and then says nothing, or takes
    // up RFC 2217 and answers no setting: after the time it has to answer,
    // an error that says so, never a hang.
    void silent_server_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("says nothing") << QByteArray()
                                      << QByteArray("zeltactl: send: Unable to open com port (win error code: 110). "
                                                    "The device server did not answer within 5 seconds\n");
        QTest::newRow("answers no setting") << QByteArray("\xff\xfd\x2c") // IAC DO COM-PORT-OPTION
                                            << QByteArray("zeltactl: send: SetCommState function failed (win error code: 110). "
                                                          "The device server did not answer the request for 1200 bit/s within 5 "
                                                          "seconds: does its port speak RFC 2217?\n");
    }
    void silent_server()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, said);
        QuietServer server(greeting);
        QVERIFY(server.ok());
        const auto r = run_zeltactl({"send", "--json", json_file(2), "--port", server.url("rfc2217")});
        QCOMPARE(r.err, said);
        QCOMPARE(r.exit_code, 1);
    }

    // A server that stops taking bytes is a held line: the send fails once
    // nothing has been taken for the stall time (30 s), with the words of
    // a held local port. Raw TCP to a server that never reads; RFC 2217 to
    // ser2net whose line the display holds with XOFF. A playlist of 2 KB
    // fits in our own socket buffer at once: it has not been sent while it
    // waits there. (The server's kernel takes about 1 KB however small its
    // receive buffer is set.)
    void stalled_server_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("entries"); // 0: one entry of 8 MB
        QTest::newRow("raw tcp, never read") << "tcp" << 0;
        QTest::newRow("rfc2217, line held") << "rfc2217" << 0;
        QTest::newRow("raw tcp, never read, 2 KB") << "tcp" << 80;
    }
    void stalled_server()
    {
        QFETCH(QString, scheme);
        QFETCH(int, entries);
        PtyPair pty;
        QVERIFY(pty.ok() && pty.spy() >= 0);
        QuietServer quiet({}, 1); // the smallest the kernel allows
        Ser2Net ser2net("telnet(rfc2217)", pty.slavePath());
        QString url;
        if (scheme == QLatin1String("tcp")) {
            QVERIFY(quiet.ok());
            url = quiet.url("tcp");
        } else {
            QVERIFY(ser2net.start());
            url = ser2net.url("rfc2217");
        }
        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"),
                   {"send", "--quiet", "--json", entries ? json_file(entries) : huge_json_file(), "--port", url});
        if (scheme == QLatin1String("rfc2217")) {
            QVERIFY(!pty.read(1, 10000).isEmpty());
            QVERIFY(pty.write("\x13"));
            QVERIFY(pty.waitOutputStopped(true));
        }
        QVERIFY2(send.waitForFinished(90000), "the send did not end");
        QCOMPARE(send.readAllStandardError(),
                 QByteArray("zeltactl: send: WriteFile function failed (win error code: 110). "
                            "The display held the line (XOFF) for 30 seconds.\n"));
        QCOMPARE(send.exitCode(), 1);
    }

    // SIGINT while the server takes nothing: the send ends at once, as
    // Stop does on a held line, not after the stall time; also while the
    // last bytes wait in our own socket buffer.
    void stop_while_stalled_data()
    {
        QTest::addColumn<int>("entries"); // 0: one entry of 8 MB
        QTest::addColumn<QString>("said");
        QTest::newRow("writing") << 0 << "0 of 1";
        QTest::newRow("waiting for the socket to empty") << 80 << "\\d+ of 80";
    }
    void stop_while_stalled()
    {
        QFETCH(int, entries);
        QFETCH(QString, said);
        QuietServer server({}, 1);
        QVERIFY(server.ok());
        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"),
                   {"send", "--quiet", "--json", entries ? json_file(entries) : huge_json_file(), "--port", server.url("tcp")});
        // Held for longer than Stop's second.
        QVERIFY2(arrivals_stopped(server, 2000, 25000), "the server's buffer did not fill");
        QVERIFY(::kill(pid_t(send.processId()), SIGINT) == 0);
        QVERIFY2(send.waitForFinished(10000), "SIGINT did not end the send");
        const QString err = QString::fromLatin1(send.readAllStandardError());
        QVERIFY2(QRegularExpression("^zeltactl: send: stopped by SIGINT: " + said + " entries sent, without the end byte\n$").match(err).hasMatch(),
                 qPrintable(err));
        QCOMPARE(send.exitCode(), 130);
    }

    // connect() meets EHOSTUNREACH: in a network namespace of the test's
    // own, with an address of its own (without one, the library would not
    // even look a numeric address up) and an unreachable route.
    void no_route_to_host()
    {
        const QString unshare = QStandardPaths::findExecutable("unshare");
        const QString ip = QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
        if (unshare.isEmpty() || ip.isEmpty())
            QSKIP("unshare (util-linux) or ip (iproute2) is not installed");
        const QStringList in_namespace{"--user", "--map-root-user", "--net"};
        QProcess probe;
        probe.start(unshare, in_namespace + QStringList{"true"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP(qPrintable("this machine allows no network namespace of a user's own: "
                             + QString::fromLocal8Bit(probe.readAllStandardError()).trimmed()));
        const QString script = QStringLiteral("%1 link set lo up && %1 address add 10.9.8.1/32 dev lo && "
                                              "%1 route add unreachable 10.9.9.0/24 && exec \"$@\"").arg(ip);
        QProcess send;
        send.start(unshare, in_namespace + QStringList{"sh", "-c", script, "sh", qEnvironmentVariable("ZELTACTL"), "send",
                                                        "--json", json_file(2), "--port", "tcp://10.9.9.1:4001"});
        QVERIFY(send.waitForFinished(30000));
        QCOMPARE(send.readAllStandardError(),
                 QByteArray("zeltactl: send: Unable to open com port (win error code: 113). "
                            "No route to host: is the device server on, and its address right?\n"));
        QCOMPARE(send.exitCode(), 1);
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
