#pragma once
// Runs the zeltactl binary named by the environment variable ZELTACTL (or
// the program that another variable names).
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

#include <memory>
#include <utility>
#include <vector>

struct ZeltactlResult {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// The folders under root for the signs, settings, records and locks of
// the user and of the machine, by the variables that name them.
inline std::vector<std::pair<const char*, QString>> folders_under(const QString& root)
{
    return {{"XDG_CONFIG_HOME", root + QStringLiteral("/config")},
            {"XDG_STATE_HOME", root + QStringLiteral("/state")},
            {"ZELTA_SYSTEM_CONFIG_DIR", root + QStringLiteral("/etc")},
            {"ZELTA_SYSTEM_STATE_DIR", root + QStringLiteral("/machine-state")},
            {"ZELTA_LOCK_DIR", root + QStringLiteral("/locks")}};
}

// Empty folders under root, named in env for the programs it runs.
inline void use_fresh_folders(QProcessEnvironment& env, const QString& root)
{
    QDir(root).removeRecursively();
    QDir().mkpath(root + QStringLiteral("/etc"));
    for (const auto& [name, folder] : folders_under(root))
        env.insert(QString::fromLatin1(name), folder);
}

// The same folders for this test's own process and what it starts.
inline void use_folders_under(const QString& root)
{
    for (const auto& [name, folder] : folders_under(root))
        qputenv(name, QFile::encodeName(folder));
}

// Waits until the process's standard error, gathered in said, holds part;
// false (with what it said) when it ends or timeout_ms passes first.
inline bool wait_said(QProcess& p, QByteArray& said, const QByteArray& part, int timeout_ms = 8000)
{
    QElapsedTimer t;
    t.start();
    do {
        said += p.readAllStandardError();
        if (said.contains(part))
            return true;
    } while (p.state() == QProcess::Running && t.elapsed() < timeout_ms && (p.waitForReadyRead(50), true));
    said += p.readAllStandardError();
    if (said.contains(part))
        return true;
    qWarning("said:\n%s", said.constData());
    return false;
}

// stdout_file, when given, takes standard output in place of r.out; env,
// when given, is the program's whole environment.
inline ZeltactlResult run_program(const char* variable, const QStringList& args,
                                  const QByteArray& input = {}, const QString& stdout_file = {},
                                  const QProcessEnvironment& env = {})
{
    ZeltactlResult r;
    const QString program = qEnvironmentVariable(variable);
    if (program.isEmpty()) {
        r.err = QByteArray(variable) + " is not set";
        return r;
    }
    QProcess p;
    if (!stdout_file.isEmpty())
        p.setStandardOutputFile(stdout_file);
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        r.err = program.toLocal8Bit() + " did not start";
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline ZeltactlResult run_zeltactl(const QStringList& args, const QByteArray& input = {},
                                   const QString& stdout_file = {})
{
    return run_program("ZELTACTL", args, input, stdout_file);
}

// Runs every command at once (all started before any is waited for), as
// several programs changing the same files do; the results in the order
// of the commands.
inline std::vector<ZeltactlResult> run_all_at_once(const std::vector<QStringList>& commands,
                                                   const QProcessEnvironment& env = {})
{
    const QString program = qEnvironmentVariable("ZELTACTL");
    std::vector<std::unique_ptr<QProcess>> running;
    for (const QStringList& args : commands) {
        running.push_back(std::make_unique<QProcess>());
        if (!env.isEmpty())
            running.back()->setProcessEnvironment(env);
        running.back()->start(program, args);
    }
    std::vector<ZeltactlResult> results;
    for (const auto& p : running) {
        ZeltactlResult r;
        if (p->waitForFinished(60000) && p->exitStatus() == QProcess::NormalExit)
            r.exit_code = p->exitCode();
        r.out = p->readAllStandardOutput();
        r.err = p->readAllStandardError();
        results.push_back(r);
    }
    return results;
}
