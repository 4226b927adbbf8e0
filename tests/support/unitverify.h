#pragma once
// What `systemd-analyze verify` says of unit files: nothing, when they are
// good (else what it said, and its exit status).
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

inline QByteArray verify_units(bool system, const QStringList& paths,
                               QProcessEnvironment env = QProcessEnvironment::systemEnvironment())
{
    const QTemporaryDir runtime; // the user manager's, which verify asks for
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral("verify"), QStringLiteral("--man=no")};
    if (!system)
        args.prepend(QStringLiteral("--user"));
    p.start(QStringLiteral("systemd-analyze"), args + paths);
    if (!p.waitForFinished(60000))
        return "systemd-analyze did not end";
    const QByteArray said = p.readAll();
    return p.exitCode() == 0 ? said : said + "exit " + QByteArray::number(p.exitCode());
}
