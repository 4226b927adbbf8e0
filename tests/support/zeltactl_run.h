#pragma once
// Runs the zeltactl binary named by the environment variable ZELTACTL.
#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTest>

struct ZeltactlResult {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// stdout_file, when given, takes standard output in place of r.out.
inline ZeltactlResult run_zeltactl(const QStringList& args, const QByteArray& input = {},
                                   const QString& stdout_file = {})
{
    ZeltactlResult r;
    const QString program = qEnvironmentVariable("ZELTACTL");
    if (program.isEmpty()) {
        r.err = "ZELTACTL is not set";
        return r;
    }
    QProcess p;
    if (!stdout_file.isEmpty())
        p.setStandardOutputFile(stdout_file);
    p.start(program, args);
    if (!p.waitForStarted(10000)) {
        r.err = "zeltactl did not start";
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
