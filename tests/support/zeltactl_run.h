#pragma once
// Runs the zeltactl binary named by the environment variable ZELTACTL (or
// the program that another variable names).
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTest>

struct ZeltactlResult {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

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
