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

inline ZeltactlResult run_zeltactl(const QStringList& args, const QByteArray& input = {})
{
    ZeltactlResult r;
    const QString program = qEnvironmentVariable("ZELTACTL");
    if (program.isEmpty()) {
        r.err = "ZELTACTL is not set";
        return r;
    }
    QProcess p;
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
