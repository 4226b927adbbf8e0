// What each sign shows, as every send records it, and the schedule that
// corrects a sign that does not show its due playlist: through zeltactl, on
// pseudo-terminals and device servers of the test's own on 127.0.0.1.
#include "files/filelock.h"
#include "ptypair.h"
#include "signs/signrecord.h"
#include "signs/signsend.h"
#include "zeltactl_run.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

QByteArray playlist_file(const QByteArray& text, int entries = 1)
{
    QByteArray file = "[info]\r\nsig=ZELTA\r\nicount=" + QByteArray::number(entries) + "\r\n";
    for (int i = 0; i < entries; ++i)
        file += "[TxItem(0x" + QByteArray::number(i, 16) + ")]\r\nText=" + text + "\r\nMode=1\r\nSpeed=1\r\nDuration=0\r\nBlink=0\r\n";
    return file;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A raw TCP device server on 127.0.0.1: each connection is read slowly
// and kept; closes after `close_after` bytes (0: never; -1: at once, as
// ser2net does for a second user). Counts the connections open at once.
class DeviceServer {
public:
    explicit DeviceServer(int close_after = 0) : close_after_(close_after)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 8) == 0
            && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        if (port_)
            thread_ = std::thread([this] { serve(); });
    }
    ~DeviceServer()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;

    bool ok() const { return port_ != 0; }
    QString url() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(port_); }
    int most_at_once() const { return most_; }
    int connections() const { return accepted_; }
    // What each connection brought, in the order they came.
    std::vector<QByteArray> streams()
    {
        const std::lock_guard lock(mutex_);
        return streams_;
    }

private:
    void serve()
    {
        std::vector<int> open; // descriptors, each with its streams_ index
        std::vector<size_t> index;
        while (!done_) {
            std::vector<pollfd> polls{{listener_, POLLIN, 0}};
            for (int fd : open)
                polls.push_back({fd, POLLIN, 0});
            if (::poll(polls.data(), nfds_t(polls.size()), 20) <= 0)
                continue;
            if (polls[0].revents & POLLIN) {
                const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0 && close_after_ < 0) {
                    ++accepted_;
                    ::close(fd);
                } else if (fd >= 0) {
                    ++accepted_;
                    open.push_back(fd);
                    const std::lock_guard lock(mutex_);
                    index.push_back(streams_.size());
                    streams_.emplace_back();
                    most_ = std::max(most_.load(), int(open.size()));
                }
            }
            for (size_t i = 0; i < open.size();) {
                char buffer[64];
                const ssize_t n = (polls.size() > i + 1 && polls[i + 1].fd == open[i] && polls[i + 1].revents)
                                      ? ::read(open[i], buffer, sizeof buffer)
                                      : 1;
                bool close_it = n == 0 || (n < 0 && errno != EAGAIN);
                if (n > 0 && polls.size() > i + 1 && polls[i + 1].fd == open[i] && polls[i + 1].revents) {
                    const std::lock_guard lock(mutex_);
                    streams_[index[i]].append(buffer, n);
                    close_it = close_after_ > 0 && streams_[index[i]].size() >= close_after_;
                }
                if (close_it) {
                    ::close(open[i]);
                    open.erase(open.begin() + qsizetype(i));
                    index.erase(index.begin() + qsizetype(i));
                } else {
                    ++i;
                }
            }
        }
        for (int fd : open)
            ::close(fd);
    }

    int close_after_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::atomic<int> most_{0};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::vector<QByteArray> streams_;
    std::thread thread_;
};

} // namespace

class TestSignRecord : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QProcessEnvironment env_;
    QString root_;

    QString path(const QString& name) const { return root_ + '/' + name; }

    ZeltactlResult run(const QStringList& args) { return run_program("ZELTACTL", args, {}, {}, env_); }

    bool ok(const QStringList& args)
    {
        const auto r = run(args);
        if (r.exit_code != 0)
            qWarning("%s: %d %s %s", qPrintable(args.join(' ')), r.exit_code, r.out.constData(), r.err.constData());
        return r.exit_code == 0;
    }

    QByteArray encoded(const QString& file) { return run({"encode", file}).out; }

    // Fresh folders for the signs, schedules, records and locks; a
    // playlist "menu.zvl" due all day on the sign at port, and "other.zvl".
    void fresh(const QString& name, const QString& sign = {}, const QString& port = {}, int entries = 1)
    {
        root_ = dir_.filePath(name);
        QDir(root_).removeRecursively();
        QVERIFY(QDir().mkpath(root_ + "/etc"));
        env_.insert("XDG_CONFIG_HOME", root_ + "/config");
        env_.insert("XDG_STATE_HOME", root_ + "/state");
        env_.insert("ZELTA_SYSTEM_CONFIG_DIR", root_ + "/etc");
        env_.insert("ZELTA_SYSTEM_STATE_DIR", root_ + "/machine-state");
        env_.insert("ZELTA_LOCK_DIR", root_ + "/locks");
        qputenv("XDG_STATE_HOME", (root_ + "/state").toUtf8());
        qputenv("ZELTA_LOCK_DIR", (root_ + "/locks").toUtf8());
        QVERIFY(write_file(path("menu.zvl"), playlist_file("Soup of the day", entries)));
        QVERIFY(write_file(path("other.zvl"), playlist_file("Closed")));
        if (sign.isEmpty())
            return;
        QVERIFY(ok({"sign", "add", sign, "--port", port}));
        QVERIFY(ok({"schedule", "add", sign, path("menu.zvl"), "--days", "daily", "--from", "00:00", "--to", "00:00"}));
    }

    // Waits until the sign's record reads state (as the file says it).
    bool wait_for_state(const QString& sign, const char* state, int timeout_ms = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeout_ms) {
            QFile f(QFile::decodeName(zelta::sign_record_path(sign, zelta::SignPlace::User)));
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(QByteArray("state=\"") + state + '"'))
                return true;
            QTest::qWait(20);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!qEnvironmentVariable("ZELTACTL").isEmpty());
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("TZ", "Europe/Prague");
    }

    // A send by hand, by the sign's name or by its port, is recorded: the
    // schedule's next run puts the due playlist back.
    void hand_send_is_corrected_data()
    {
        QTest::addColumn<bool>("by_port");
        QTest::newRow("--sign") << false;
        QTest::newRow("--port of the sign") << true;
    }
    void hand_send_is_corrected()
    {
        QFETCH(bool, by_port);
        PtyPair pty;
        QVERIFY(pty.ok());
        fresh("hand", "Shop window", pty.slavePath());
        auto r = run({"schedule", "apply"});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(pty.read(encoded(path("menu.zvl")).size(), 10000), encoded(path("menu.zvl")));
        r = run({"sign", "status"});
        QVERIFY2(r.out.startsWith("Shop window: shows menu.zvl (1 entry) since "), r.out.constData());
        QVERIFY2(r.out.contains(", sent by the schedule"), r.out.constData());

        QVERIFY(ok(QStringList{"send", path("other.zvl")} + (by_port ? QStringList{"--port", pty.slavePath()}
                                                                      : QStringList{"--sign", "Shop window"})));
        QCOMPARE(pty.read(encoded(path("other.zvl")).size(), 10000), encoded(path("other.zvl")));
        r = run({"sign", "status", "Shop window"});
        QVERIFY2(r.out.contains("Shop window: shows other.zvl (1 entry) since "), r.out.constData());
        QVERIFY2(r.out.endsWith(", sent by zeltactl; the schedule sends menu.zvl at its next run\n"), r.out.constData());

        r = run({"schedule", "apply"});
        QCOMPARE(r.out, QByteArray("Shop window: sent menu.zvl (1 entry)\n"));
        QCOMPARE(pty.read(encoded(path("menu.zvl")).size(), 10000), encoded(path("menu.zvl")));
        r = run({"schedule", "apply"});
        QCOMPARE(r.out, QByteArray("Shop window: already showing menu.zvl\n"));
    }

    // A device server that closes the connection part-way: incomplete,
    // with how far it got and why, and sent again by the next apply.
    void server_closing_mid_send()
    {
        DeviceServer closing(150);
        QVERIFY(closing.ok());
        fresh("closing", "Counter", closing.url(), 20);
        auto r = run({"schedule", "apply"});
        QCOMPARE(r.exit_code, 1);
        QVERIFY2(r.out.startsWith("Counter: cannot send menu.zvl: "), r.out.constData());
        r = run({"sign", "status", "--json"});
        QVERIFY2(r.out.contains("\"state\": \"incomplete\""), r.out.constData());
        QVERIFY(r.out.contains("\"entries\": 20"));
        r = run({"sign", "status"});
        QVERIFY2(QRegularExpression("^Counter: incomplete, [1-9] of 20 entries at \\d\\d:\\d\\d \\(.*closed the connection.*\\); "
                                    "the schedule sends menu.zvl again at its next run\n$")
                     .match(QString::fromUtf8(r.out))
                     .hasMatch(),
                 r.out.constData());

        // The same sign on a server that takes it all.
        DeviceServer whole;
        QVERIFY(whole.ok());
        QVERIFY(ok({"sign", "remove", "Counter"}));
        QVERIFY(ok({"sign", "add", "Counter", "--port", whole.url()}));
        r = run({"schedule", "apply"});
        QCOMPARE(r.out, QByteArray("Counter: sent menu.zvl (20 entries)\n"));
        QCOMPARE(r.exit_code, 0);
        QVERIFY(whole.streams().size() == 1 && whole.streams()[0] == encoded(path("menu.zvl")));
    }

    // A send killed on the way leaves the sign unknown, and the next apply
    // sends it its playlist again.
    void killed_mid_send()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        // More than the terminal holds unread: the send waits for the reader.
        fresh("killed", "Hall", pty.slavePath(), 100);
        QVERIFY(write_file(path("menu.zvl"), playlist_file(QByteArray(2000, 'k'), 100)));
        QProcess apply;
        apply.setProcessEnvironment(env_);
        apply.start(qEnvironmentVariable("ZELTACTL"), {"schedule", "apply"});
        QVERIFY(wait_for_state("Hall", "sending"));
        ::kill(pid_t(apply.processId()), SIGKILL);
        QVERIFY(apply.waitForFinished(5000));
        while (!pty.read(0, 200).isEmpty()) {
        }

        auto r = run({"sign", "status"});
        QCOMPARE(r.out, QByteArray("Hall: unknown (a send was interrupted); the schedule sends menu.zvl again at its next run\n"));
        QProcess again;
        again.setProcessEnvironment(env_);
        again.start(qEnvironmentVariable("ZELTACTL"), {"schedule", "apply"});
        const QByteArray want = encoded(path("menu.zvl"));
        QCOMPARE(pty.read(int(want.size()), 20000), want);
        QVERIFY(again.waitForFinished(20000));
        QCOMPARE(again.exitCode(), 0);
        QVERIFY(run({"sign", "status"}).out.startsWith("Hall: shows menu.zvl (100 entries) since "));
    }

    // Two applies at once to one network sign: one sends, the other finds
    // the sign held (75); the server never sees two connections at once.
    void two_applies_at_once()
    {
        DeviceServer server;
        QVERIFY(server.ok());
        fresh("two", "Platform", server.url(), 10);
        QProcess first, second;
        for (QProcess* p : {&first, &second}) {
            p->setProcessEnvironment(env_);
            p->start(qEnvironmentVariable("ZELTACTL"), {"schedule", "apply"});
        }
        QVERIFY(first.waitForFinished(30000) && second.waitForFinished(30000));
        QList<int> codes{first.exitCode(), second.exitCode()};
        std::sort(codes.begin(), codes.end());
        QCOMPARE(codes, (QList<int>{0, 75}));
        QCOMPARE(server.most_at_once(), 1);
        QCOMPARE(server.connections(), 1);
        const QByteArray busy = (first.exitCode() == 75 ? first : second).readAllStandardOutput();
        QCOMPARE(busy, "Platform: port busy: " + server.url().toUtf8() + " is held by another program; the schedule tries again\n");
        QVERIFY(run({"sign", "status"}).out.startsWith("Platform: shows menu.zvl (10 entries) since "));
    }

    // A network sign held by another sender ends apply with 75, whether the
    // lock says so or the server closes the second connection at once.
    void busy_network_sign_data()
    {
        QTest::addColumn<bool>("server_refuses");
        QTest::newRow("locked by another sender") << false;
        QTest::newRow("server closes at once") << true;
    }
    void busy_network_sign()
    {
        QFETCH(bool, server_refuses);
        DeviceServer server(server_refuses ? -1 : 0);
        QVERIFY(server.ok());
        fresh(server_refuses ? "refuses" : "locked", "Door", server.url());
        zelta::FileLock held;
        if (!server_refuses) {
            held = zelta::FileLock::try_lock(zelta::network_lock_file(server.url().toUtf8()));
            QVERIFY(held.locked());
        }
        const auto r = run({"schedule", "apply"});
        QCOMPARE(r.exit_code, 75);
        QCOMPARE(r.out, "Door: port busy: " + server.url().toUtf8() + " is held by another program; the schedule tries again\n");
        QCOMPARE(server.connections(), server_refuses ? 1 : 0);
        const auto status = run({"sign", "status", "--json"});
        QVERIFY2(status.out.contains("\"result\": \"busy\""), status.out.constData());
        QVERIFY(status.out.contains("\"state\": \"unknown\""));
    }

    // A name at the length limit made of two-byte letters has a record of
    // its own, and the next apply knows the sign shows its playlist.
    void long_name()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        QString name;
        for (int i = 0; i < 100; ++i)
            name += QChar(0xE9);
        fresh("long", name, pty.slavePath());
        QCOMPARE(run({"schedule", "apply"}).exit_code, 0);
        QVERIFY(!pty.read(encoded(path("menu.zvl")).size(), 10000).isEmpty());
        const QByteArray file = zelta::sign_record_path(name, zelta::SignPlace::User);
        QVERIFY2(QFileInfo::exists(QFile::decodeName(file)), file.constData());
        QVERIFY(file.mid(file.lastIndexOf('/') + 1).size() <= 200);
        // Another name of the same start keeps its own.
        QVERIFY(zelta::sign_record_path(name.left(99) + 'x', zelta::SignPlace::User) != file);
        const auto r = run({"schedule", "apply"});
        QCOMPARE(r.out, name.toUtf8() + ": already showing menu.zvl\n");
        QCOMPARE(r.exit_code, 0);
    }

    // The schedule's record from before every send was recorded reads as
    // unknown (a hand send may have followed it): the next apply sends.
    void older_record()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        fresh("older", "Shop", pty.slavePath());
        QVERIFY(QDir().mkpath(path("state/zelta-control/sent")));
        QVERIFY(write_file(path("state/zelta-control/sent/Shop.ini"),
                           "[sent]\nsign=\"Shop\"\nplaylist=\"" + path("menu.zvl").toUtf8() + "\"\nsha256=\"00\"\nentries=\"1\"\n"));
        QCOMPARE(run({"sign", "status"}).out,
                 QByteArray("Shop: unknown (only the schedule's sends were recorded then); the schedule sends menu.zvl again at its next run\n"));
        QCOMPARE(run({"schedule", "apply"}).out, QByteArray("Shop: sent menu.zvl (1 entry)\n"));
    }
};

QTEST_GUILESS_MAIN(TestSignRecord)
#include "test_signrecord.moc"
