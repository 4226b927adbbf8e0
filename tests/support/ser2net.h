#pragma once
// A ser2net device server on 127.0.0.1 (or ::1) for network port tests,
// serving a device (one end of a pseudo-terminal pair) on a free port of
// its own.
// Other test runs on the machine may start theirs at the same time: the
// port is picked free and the start retried on another when taken.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

class Ser2Net {
public:
    static bool available() { return !QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/usr/bin", "/sbin"}).isEmpty(); }

    // accepter: "telnet(rfc2217)", "tcp" or "telnet(rfc2217=false)";
    // host: "127.0.0.1" or "::1".
    Ser2Net(const QString& accepter, const QString& device, const QString& host = QStringLiteral("127.0.0.1"))
        : accepter_(accepter), device_(device), host_(host)
    {
    }
    ~Ser2Net() { stop(); }
    Ser2Net(const Ser2Net&) = delete;
    Ser2Net& operator=(const Ser2Net&) = delete;

    bool start()
    {
        const QString program = QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/usr/bin", "/sbin"});
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = free_port(ipv6());
            const QString yaml = dir_.filePath(QStringLiteral("ser2net-%1.yaml").arg(port_));
            QFile f(yaml);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write(QStringLiteral("connection: &sign\n"
                                   "  accepter: %1,%4,%2\n"
                                   "  connector: serialdev,%3,9600n81,local\n"
                                   "  options:\n"
                                   "    kickolduser: true\n")
                        .arg(accepter_)
                        .arg(port_)
                        .arg(device_)
                        .arg(ipv6() ? QStringLiteral("tcp,ipv6,") + host_ : host_)
                        .toUtf8());
            f.close();
            // -n: in the foreground; -u: no UUCP lock files (not ours to leave).
            process_.setStandardErrorFile(QProcess::nullDevice()); // it warns of mDNS it cannot start
            process_.start(program, {"-n", "-u", "-c", yaml, "-P", dir_.filePath("pid")});
            if (!process_.waitForStarted(5000))
                return false;
            if (wait_listening())
                return true;
            stop();
        }
        return false;
    }

    int port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    QString url(const char* scheme) const
    {
        return QStringLiteral("%1://%2:%3").arg(scheme, ipv6() ? "[" + host_ + "]" : host_).arg(port_);
    }

    void kill()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    void stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000))
                kill();
        }
    }

    // A port that nothing listens on at this moment (0 when the machine
    // has no such loopback address).
    static int free_port(bool ipv6 = false)
    {
        const int s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sockaddr_in6 a6{};
        a6.sin6_family = AF_INET6;
        a6.sin6_addr = in6addr_loopback;
        auto* address = ipv6 ? reinterpret_cast<sockaddr*>(&a6) : reinterpret_cast<sockaddr*>(&a);
        socklen_t len = ipv6 ? sizeof a6 : sizeof a;
        int port = 0;
        if (s >= 0 && ::bind(s, address, len) == 0 && ::getsockname(s, address, &len) == 0)
            port = ntohs(ipv6 ? a6.sin6_port : a.sin_port);
        if (s >= 0)
            ::close(s);
        return port;
    }

private:
    // Until the port is listened on (the kernel's table says so, without a
    // connection that ser2net would take for a user), or ser2net ended.
    bool ipv6() const { return host_.contains(QLatin1Char(':')); }

    bool wait_listening()
    {
        const QByteArray local = QByteArray(ipv6() ? "00000000000000000000000001000000:" : "0100007F:")
            + QByteArray::number(port_, 16).toUpper().rightJustified(4, '0');
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            if (process_.state() == QProcess::NotRunning)
                return false;
            QFile table(ipv6() ? "/proc/net/tcp6" : "/proc/net/tcp");
            if (table.open(QIODevice::ReadOnly))
                for (const QByteArray& line : table.readAll().split('\n')) {
                    const QList<QByteArray> f = line.simplified().split(' ');
                    if (f.size() > 3 && f[1] == local && f[3] == "0A")
                        return true;
                }
            QTest::qWait(20);
        }
        return false;
    }

    QString accepter_;
    QString device_;
    QString host_;
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
