#pragma once
// Certificates of a test's own, made with the openssl command: an authority
// (signed by itself) and servers' keys and certificates signed by it. EC
// keys, so making them takes milliseconds; valid for two days.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// folder/name.key and folder/name.crt, signed by the authority ca (its
// files in the same folder), or by itself without ca; subject_alt as
// "IP:127.0.0.1,DNS:localhost"; a server's valid for days from now (-1:
// one that ended a day before it began, expired).
inline bool make_certificate(const QString& folder, const QString& name, const QString& subject_alt = {},
                             const QString& ca = {}, int days = 2)
{
    const auto run = [](const QStringList& args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        const bool ok = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok)
            qWarning("openssl %s: %s", qPrintable(args.join(' ')), p.readAll().constData());
        return ok;
    };
    const QDir dir(folder);
    const auto file = [&](const QString& n, const char* ext) { return dir.filePath(n + QLatin1Char('.') + QLatin1String(ext)); };
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", file(name, "key")};
    if (ca.isEmpty())
        return run(QStringList{"req", "-x509"} + ec + QStringList{"-out", file(name, "crt"), "-days", "2", "-subj", "/CN=" + name});
    QFile ext(file(name, "ext"));
    if (!ext.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    ext.write("subjectAltName=" + subject_alt.toUtf8() + "\n");
    ext.close();
    return run(QStringList{"req"} + ec + QStringList{"-out", file(name, "csr"), "-subj", "/CN=" + name})
        && run({"x509", "-req", "-in", file(name, "csr"), "-CA", file(ca, "crt"), "-CAkey", file(ca, "key"),
                "-CAcreateserial", "-out", file(name, "crt"), "-days", QString::number(days), "-extfile", file(name, "ext")});
}
