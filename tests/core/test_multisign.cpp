// zeltactl send to several signs at once: three pseudo-terminals and an
// address nothing listens on.
#include "ptypair.h"
#include "ser2net.h"
#include "zeltactl_run.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <csignal>

namespace {

// The number is padded with zeros to ten digits, so that each text is 16 characters long whatever
// n is (entry 7 reads "Entry 0000000007") and the size of a send can be reckoned from the number
// of entries.
QByteArray playlist_json(int n)
{
    QByteArray json = "{\"entries\": [";
    for (int i = 0; i < n; ++i)
        json += QByteArray(i ? ", " : "") + "{\"text\": \"Entry " + QByteArray::number(i).rightJustified(10, '0')
                + "\", \"mode\": 4}";
    return json + "]}";
}

} // namespace

class TestMultiSign : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Indexes follow the names in initTestCase(): 0 is Shop window, 1 Platform 2, 2 Hall. The
    // slots share the three pairs, so each has to take up all the bytes of its send, or the next
    // one would find them among its own.
    std::array<PtyPair, 3> ptys;

    QString json_file(int n)
    {
        const QString path = dir.filePath(QStringLiteral("p%1.json").arg(n));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(playlist_json(n));
        return path;
    }

    // Reads every pseudo-terminal while the send runs, until it ends.
    std::array<QByteArray, 3> read_while(QProcess& send)
    {
        std::array<QByteArray, 3> got;
        QElapsedTimer timer;
        timer.start();
        while (send.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
            for (size_t i = 0; i < ptys.size(); ++i)
                got[i] += ptys[i].read(0, 10);
            // Besides pausing, this call lets QProcess notice the exit: no event loop runs here,
            // so without it state() would stay at Running until the 60 s are over.
            send.waitForFinished(10);
        }
        // Bytes written just before the exit may still wait in the pseudo-terminals.
        for (size_t i = 0; i < ptys.size(); ++i)
            got[i] += ptys[i].read(0, 100);
        return got;
    }

private slots:
    void initTestCase()
    {
        // Child processes inherit these, so both have to be set before the first run below; they
        // point into the temporary folder, away from the configuration of whoever runs the tests.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        qputenv("ZELTA_SYSTEM_CONFIG_DIR", QFile::encodeName(dir.filePath("machine")));
        const QStringList names = {"Shop window", "Platform 2", "Hall"};
        for (size_t i = 0; i < ptys.size(); ++i) {
            QVERIFY(ptys[i].ok() && ptys[i].spy() >= 0);
            QCOMPARE(run_zeltactl({"sign", "add", names[int(i)], "--port", ptys[i].slavePath()}).exit_code, 0);
        }
        QCOMPARE(run_zeltactl({"sign", "add", "Nobody", "--port",
                               QStringLiteral("tcp://127.0.0.1:%1").arg(Ser2Net::free_port())})
                     .exit_code,
                 0);
    }

    // Every sign gets the bytes of encode; the refused one says so; exit 1.
    void all_signs()
    {
        const QString json = json_file(6);
        const QByteArray want = run_zeltactl({"encode", "--json", json}).out;
        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"), {"send", "--json", json, "--all-signs"});
        const auto got = read_while(send);
        QCOMPARE(send.exitCode(), 1);
        for (const QByteArray& bytes : got)
            QCOMPARE(bytes, want);
        // A line for each sign as it ends (a pseudo-terminal takes its
        // bytes at once: the order is the machine's).
        QList<QByteArray> lines = send.readAllStandardOutput().split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        std::sort(lines.begin(), lines.end());
        QCOMPARE(lines, (QList<QByteArray>{"Hall: sent 6 entries in 0 s",
                                           "Nobody: Connection refused: is the device server on and its port set up?",
                                           "Platform 2: sent 6 entries in 0 s",
                                           "Shop window: sent 6 entries in 0 s"}));
    }

    void chosen_signs()
    {
        const QString json = json_file(1);
        auto r = run_zeltactl({"send", "--json", json, "--sign", "Hall", "--sign", "Nope"});
        QCOMPARE(r.exit_code, 1);
        QCOMPARE(r.err, "zeltactl: send: no sign named \"Nope\" (see 'zeltactl sign list')\n");
        QCOMPARE(ptys[2].read(0, 200), QByteArray()); // nothing sent to any
        // A name is the name as written: another letter case is another sign.
        r = run_zeltactl({"send", "--json", json, "--sign", "shop WINDOW"});
        QCOMPARE(r.exit_code, 1);
        QCOMPARE(r.err, "zeltactl: send: no sign named \"shop WINDOW\" (see 'zeltactl sign list')\n");
        QCOMPARE(ptys[0].read(0, 200), QByteArray());
        r = run_zeltactl({"send", "--json", json, "--sign", "Hall", "--port", "ttyS0"});
        QCOMPARE(r.exit_code, 2);

        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"), {"send", "--json", json, "--sign", "Hall"});
        const auto got = read_while(send);
        QCOMPARE(send.exitCode(), 0);
        QCOMPARE(send.readAllStandardOutput(), "Hall: sent 1 entry in 0 s\n");
        QVERIFY(got[0].isEmpty() && got[1].isEmpty() && !got[2].isEmpty());
    }

    // A sign that fails before another one ends still fails the send: the
    // refused address ends at once, and the pseudo-terminal's send (more
    // than it takes at once) is read out only after that.
    void failure_ending_first_counts()
    {
        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"), {"send", "--json", json_file(4000), "--sign", "Nobody", "--sign", "Hall"});
        QByteArray said;
        QElapsedTimer timer;
        timer.start();
        while (!said.contains("Nobody: ") && send.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
            send.waitForReadyRead(20);
            said += send.readAllStandardOutput();
        }
        QVERIFY2(said.startsWith("Nobody: "), said.constData());
        QByteArray got;
        while (send.state() != QProcess::NotRunning && timer.elapsed() < 60000) {
            got += ptys[2].read(0, 10);
            send.waitForFinished(10);
        }
        got += ptys[2].read(0, 100);
        said += send.readAllStandardOutput();
        QVERIFY2(said.contains("\nHall: sent 4000 entries"), said.constData()); // the good sign ended last
        QCOMPARE(send.exitStatus(), QProcess::NormalExit);
        QCOMPARE(send.exitCode(), 1);
    }

    // SIGINT stops every sign as Stop does: each ends its entry, then the
    // end byte. A pseudo-terminal takes 64 KiB at once, so the playlist is
    // longer, and the far ends read slowly, then fast once signalled.
    void sigint_stops_every_sign()
    {
        QProcess send;
        // 4000 entries of 24 bytes make 96,000 bytes, more than the 65,536 that a pseudo-terminal
        // takes at once, so the send is still busy when the signal comes.
        send.start(qEnvironmentVariable("ZELTACTL"),
                   {"send", "--json", json_file(4000), "--sign", "Shop window", "--sign", "Platform 2", "--sign", "Hall"});
        std::array<QByteArray, 3> got;
        QElapsedTimer timer;
        timer.start();
        bool signalled = false;
        while (send.state() != QProcess::NotRunning && timer.elapsed() < 30000) {
            for (size_t i = 0; i < ptys.size(); ++i) {
                if (signalled) {
                    got[i] += ptys[i].read(0, 0);
                    continue;
                }
                // Three bytes a round, with up to 20 ms of waiting between rounds: the more than
                // 100 bytes asked for below take 34 rounds, about 0.7 s.
                char buffer[3];
                const ssize_t n = ::read(ptys[i].master(), buffer, sizeof buffer);
                if (n > 0)
                    got[i].append(buffer, n);
            }
            if (!signalled && got[0].size() > 100 && got[1].size() > 100 && got[2].size() > 100) {
                ::kill(pid_t(send.processId()), SIGINT);
                signalled = true;
            }
            send.waitForFinished(20);
        }
        QVERIFY(signalled);
        // zeltactl has to end by itself rather than be killed by the signal; 130 is the shell's
        // usual 128 + 2 for SIGINT.
        QCOMPARE(send.exitStatus(), QProcess::NormalExit);
        QCOMPARE(send.exitCode(), 130);
        QList<QByteArray> lines = send.readAllStandardOutput().split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        QCOMPARE(lines.size(), 3);
        for (size_t i = 0; i < ptys.size(); ++i) {
            got[i] += ptys[i].read(0, 200);
            QVERIFY(got[i].endsWith("\r\x1A"));
            // Less than the whole playlist of 96,000 bytes, so the signal did cut the send short.
            QVERIFY(got[i].size() < 4000 * 24);
            // The lines come in the order in which the signs ended, so lines[i] need not belong to
            // ptys[i]; that does no harm, since the same is asked of each line.
            QVERIFY2(lines[int(i)].contains(": stopped after ") && lines[int(i)].endsWith(" of 4000 entries"), lines[int(i)].constData());
        }
    }
};

QTEST_GUILESS_MAIN(TestMultiSign)
#include "test_multisign.moc"
