#pragma once
// A mosquitto of the test's own on 127.0.0.1: a free port, a password file
// of the given users, an ACL and no persistence, its files in a folder the
// test gives (its temporary one). Other test runs may start theirs at the
// same time: the port is picked free and the start retried on another when
// taken. More lines for mosquitto.conf (a TLS listener, a bridge
// connection) may be given.
#include "ser2net.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

class Mosquitto {
public:
    using Users = QList<std::pair<QString, QString>>; // name, password

    // name: a part of the files' names, for more than one broker in a folder.
    explicit Mosquitto(const QString& folder, const QString& name = QStringLiteral("mosquitto"))
        : folder_(folder), name_(name)
    {
    }
    ~Mosquitto() { stop(); }
    Mosquitto(const Mosquitto&) = delete;
    Mosquitto& operator=(const Mosquitto&) = delete;

    bool start(const Users& users, const QByteArray& acl, const QByteArray& more_config = {})
    {
        bool first = true;
        for (const auto& [user, password] : users) {
            QProcess p;
            p.start(QStringLiteral("mosquitto_passwd"),
                    (first ? QStringList{"-c"} : QStringList{}) + QStringList{"-b", file("passwd"), user, password});
            if (!p.waitForFinished(10000) || p.exitCode() != 0)
                return false;
            first = false;
        }
        if (!write(file("acl"), acl))
            return false;
        for (int attempt = 0; attempt < 5; ++attempt) {
            port_ = Ser2Net::free_port();
            const QByteArray config =
                QStringLiteral("listener %1 127.0.0.1\nallow_anonymous false\npassword_file %2\nacl_file %3\n"
                               "persistence false\n%4")
                    .arg(port_)
                    .arg(file("passwd"), file("acl"),
                         // Started by root, mosquitto would become another user, who cannot read these files.
                         ::geteuid() == 0 ? QStringLiteral("user root\n") : QString())
                    .toUtf8()
                + more_config;
            if (!write(file("conf"), config))
                return false;
            if (start_again())
                return true;
        }
        return false;
    }

    // Starts it again after stop(), on the same port with the same files.
    bool start_again()
    {
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral("mosquitto"), {"-c", file("conf")});
        if (!process_.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000 && process_.state() == QProcess::Running) {
            log_ += process_.readAll();
            if (listening())
                return true;
            process_.waitForReadyRead(20);
        }
        log_ += process_.readAll();
        qWarning("mosquitto: %s", log_.constData());
        stop();
        return false;
    }

    void stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
    }

    int port() const { return port_; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(port_); }
    // The options of mosquitto_pub and mosquitto_sub for this broker as the user.
    QStringList client(const QString& user, const QString& password) const
    {
        return {"-h", "127.0.0.1", "-p", QString::number(port_), "-u", user, "-P", password, "-q", "1"};
    }
    QString file(const char* what) const { return QDir(folder_).filePath(name_ + QLatin1Char('.') + QLatin1String(what)); }

    bool listening() const
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port_));
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        return ok;
    }

private:
    static bool write(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return false;
        f.close();
        // mosquitto reads them as another user when started by root.
        return ::chmod(QFile::encodeName(path).constData(), 0644) == 0;
    }

    QString folder_;
    QString name_;
    QProcess process_;
    QByteArray log_;
    int port_ = 0;
};
