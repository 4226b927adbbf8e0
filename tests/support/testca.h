#pragma once
// A certificate authority of the test's own, made with the openssl
// command: its certificate, and a server's key and certificate for
// 127.0.0.1 signed by it, in a folder the test gives. EC keys, so making
// them takes milliseconds; valid for two days.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

class TestCa {
public:
    explicit TestCa(const QString& folder) : folder_(folder) {}

    // name: a part of the files' names (name.crt, name.key).
    bool make(const QString& server = QStringLiteral("server"))
    {
        server_ = server;
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        QFile ext(file("ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return false;
        ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n");
        ext.close();
        return run(QStringList{"req", "-x509"} + ec
                   + QStringList{"-keyout", file("ca.key"), "-out", ca(), "-days", "2", "-subj", "/CN=ZELTA test CA"})
            && run(QStringList{"req"} + ec
                   + QStringList{"-keyout", key(), "-out", file("csr"), "-subj", "/CN=127.0.0.1"})
            && run({"x509", "-req", "-in", file("csr"), "-CA", ca(), "-CAkey", file("ca.key"), "-CAcreateserial",
                    "-out", certificate(), "-days", "2", "-extfile", file("ext")})
            // mosquitto reads the key as another user when started by root.
            && ::chmod(QFile::encodeName(key()).constData(), 0644) == 0;
    }

    QString ca() const { return file("ca.crt"); }
    QString certificate() const { return QDir(folder_).filePath(server_ + QStringLiteral(".crt")); }
    QString key() const { return QDir(folder_).filePath(server_ + QStringLiteral(".key")); }
    QString error() const { return error_; }

private:
    QString file(const char* what) const { return QDir(folder_).filePath(QStringLiteral("test-ca.") + QLatin1String(what)); }

    bool run(const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        if (p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
            return true;
        error_ = QStringLiteral("openssl %1: %2").arg(args.join(' '), QString::fromLocal8Bit(p.readAll()));
        return false;
    }

    QString folder_;
    QString server_;
    QString error_;
};
