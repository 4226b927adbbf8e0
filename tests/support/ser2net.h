#pragma once
// A ser2net device server on 127.0.0.1 for network port tests, serving a
// device (one end of a pseudo-terminal pair) on a free port of its own.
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

    // accepter: "telnet(rfc2217)", "tcp" or "telnet(rfc2217=false)".
    Ser2Net(const QString& accepter, const QString& device) : accepter_(accepter), device_(device) {}
    ~Ser2Net() { stop(); }
    Ser2Net(const Ser2Net&) = delete;
    Ser2Net& operator=(const Ser2Net&) = delete;

    bool start()
    {
        const QString program = QStandardPaths::findExecutable("ser2net", {"/usr/sbin", "/usr/bin", "/sbin"});
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = free_port();
            const QString yaml = dir_.filePath(QStringLiteral("ser2net-%1.yaml").arg(port_));
            QFile f(yaml);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write(QStringLiteral("connection: &sign\n"
                                   "  accepter: %1,127.0.0.1,%2\n"
                                   "  connector: serialdev,%3,9600n81,local\n"
                                   "  options:\n"
                                   "    kickolduser: true\n")
                        .arg(accepter_)
                        .arg(port_)
                        .arg(device_)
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
    QString url(const char* scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port_); }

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

    // A port that nothing listens on at this moment.
    static int free_port()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
            && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

private:
    // Until the port is listened on (the kernel's table says so, without a
    // connection that ser2net would take for a user), or ser2net ended.
    bool wait_listening()
    {
        const QByteArray local = QByteArray("0100007F:") + QByteArray::number(port_, 16).toUpper().rightJustified(4, '0');
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            if (process_.state() == QProcess::NotRunning)
                return false;
            QFile table("/proc/net/tcp");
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
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
};
