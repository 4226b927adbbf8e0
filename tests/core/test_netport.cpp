// Ports on a serial device server: zeltactl send against a real ser2net
// serving one end of a pseudo-terminal pair, and against servers of the
// test's own that answer nothing or take nothing.
#include "entries.h"
#include "link/comport.h"
#include "link/netport.h"
#include "link/sender.h"
#include "link/serialerrors.h"
#include "link/stream.h"
#include "model/errors.h"
#include "model/playlist.h"
#include "ptypair.h"
#include "ser2net.h"
#include "zeltactl_run.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <vector>

namespace {

// A server on 127.0.0.1 that takes every connection, writes `greeting` to
// it and then neither reads nor writes: a device server that never
// answers, or (with a small receive buffer) one that stops taking bytes.
class QuietServer {
public:
    explicit QuietServer(const QByteArray& greeting = {}, int receive_buffer = 0) : greeting_(greeting)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receive_buffer > 0) // taken over by the connections it accepts
            ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 8) == 0
            && ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        if (port_)
            thread_ = std::thread([this] { accept_all(); });
    }
    ~QuietServer()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int fd : connections_)
            ::close(fd);
        ::close(listener_);
    }
    QuietServer(const QuietServer&) = delete;
    QuietServer& operator=(const QuietServer&) = delete;

    bool ok() const { return port_ != 0; }
    QString url(const char* scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port_); }

    // The bytes that have arrived and wait unread.
    int unread()
    {
        const std::lock_guard lock(mutex_);
        int total = 0;
        for (int fd : connections_) {
            int n = 0;
            if (::ioctl(fd, FIONREAD, &n) == 0)
                total += n;
        }
        return total;
    }

private:
    void accept_all()
    {
        while (!done_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            if (!greeting_.isEmpty() && ::write(fd, greeting_.constData(), size_t(greeting_.size())) != greeting_.size())
                qWarning("the greeting did not go out whole");
            const std::lock_guard lock(mutex_);
            connections_.push_back(fd);
        }
    }

    QByteArray greeting_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    std::vector<int> connections_;
    std::thread thread_;
};

// A device server of the test's own on 127.0.0.1, one connection at a
// time: it may read what comes or leave it, send `flood` back over and
// over (`flood_times` times, or for as long as the connection stands when
// 0), and take up RFC 2217, answering each setting with the value asked
// (as a server that sets whatever it is asked) and recording what it was
// asked. It keeps what it read (the first 4 MB).
class TestServer {
public:
    struct Behaviour {
        bool read = true;
        QByteArray flood;
        int flood_times = 0;
        bool rfc2217 = false;
    };
    explicit TestServer(Behaviour b) : b_(std::move(b))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
    ~TestServer()
    {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
        ::close(listener_);
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    bool ok() const { return port_ != 0; }
    QString url(const char* scheme) const { return QStringLiteral("%1://127.0.0.1:%2").arg(scheme).arg(port_); }
    QByteArray received()
    {
        const std::lock_guard lock(mutex_);
        return received_;
    }
    // The COM-PORT commands asked (command, value), in order.
    std::vector<std::pair<int, unsigned>> asked()
    {
        const std::lock_guard lock(mutex_);
        return asked_;
    }

private:
    void serve()
    {
        int fd = -1;
        QByteArray pending; // to go out
        int floods = 0;
        QByteArray in;      // telnet not yet taken apart
        while (!done_) {
            if (fd < 0) {
                fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) {
                    ::usleep(5000);
                    continue;
                }
                pending.clear();
                floods = 0;
                in.clear();
            }
            pollfd p{fd, short((b_.read ? POLLIN : 0) | POLLOUT), 0};
            ::poll(&p, 1, 10);
            if (b_.read && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
                char buffer[65536];
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN)) {
                    ::close(fd);
                    fd = -1;
                    continue;
                }
                if (n > 0) {
                    const std::lock_guard lock(mutex_);
                    if (received_.size() < (4 << 20))
                        received_.append(buffer, int(n));
                    if (b_.rfc2217)
                        in.append(buffer, int(n));
                }
                if (b_.rfc2217)
                    pending += answer(in);
            }
            if (pending.size() < 65536 && !b_.flood.isEmpty() && (b_.flood_times == 0 || floods < b_.flood_times)) {
                pending += b_.flood;
                ++floods;
            }
            if (!pending.isEmpty()) {
                const ssize_t n = ::send(fd, pending.constData(), size_t(pending.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0)
                    pending.remove(0, int(n));
            }
        }
        if (fd >= 0)
            ::close(fd);
    }

    // Takes whole commands off the front of in; the server's answers.
    QByteArray answer(QByteArray& in)
    {
        QByteArray reply;
        int i = 0;
        while (i < in.size()) {
            if (uchar(in[i]) != 255) {
                ++i;
                continue;
            }
            if (i + 1 >= in.size())
                break;
            const uchar verb = uchar(in[i + 1]);
            if (verb == 251 || verb == 253) { // WILL, DO
                if (i + 2 >= in.size())
                    break;
                if (verb == 251 && uchar(in[i + 2]) == 44)
                    reply += QByteArray("\xff\xfd\x2c", 3);
                i += 3;
            } else if (verb == 252 || verb == 254) {
                i += 3;
            } else if (verb == 250) { // SB ... IAC SE
                const int end = in.indexOf(QByteArray("\xff\xf0", 2), i + 2);
                if (end < 0)
                    break;
                QByteArray body = in.mid(i + 2, end - i - 2).replace(QByteArray("\xff\xff", 2), QByteArray("\xff", 1));
                if (body.size() >= 3 && uchar(body[0]) == 44) {
                    unsigned value = 0;
                    for (int k = 2; k < body.size(); ++k)
                        value = (value << 8) | uchar(body[k]);
                    {
                        const std::lock_guard lock(mutex_);
                        asked_.push_back({uchar(body[1]), value});
                    }
                    QByteArray answer_body = body;
                    answer_body[1] = char(uchar(body[1]) + 100);
                    if (uchar(body[1]) == 1 && value == 0) // the speed asked for: what it is
                        answer_body = QByteArray("\x2c\x65\x00\x00\x04\xb0", 6);
                    reply += QByteArray("\xff\xfa", 2) + answer_body.replace(QByteArray("\xff", 1), QByteArray("\xff\xff", 2))
                        + QByteArray("\xff\xf0", 2);
                }
                i = end + 2;
            } else {
                i += 2;
            }
        }
        in.remove(0, i);
        return reply;
    }

    Behaviour b_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::mutex mutex_;
    QByteArray received_;
    std::vector<std::pair<int, unsigned>> asked_;
    std::thread thread_;
};

// Whether a client's telnet stream is well-formed (every command whole),
// and its data.
bool telnet_data(const QByteArray& stream, QByteArray* data)
{
    data->clear();
    for (int i = 0; i < stream.size(); ++i) {
        if (uchar(stream[i]) != 255) {
            *data += stream[i];
            continue;
        }
        if (i + 1 >= stream.size())
            return false;
        const uchar verb = uchar(stream[++i]);
        if (verb == 255) {
            *data += stream[i];
        } else if (verb >= 251) {
            if (++i >= stream.size())
                return false;
        } else if (verb == 250) {
            for (;;) {
                if (++i + 1 >= stream.size())
                    return false;
                if (uchar(stream[i]) == 255) {
                    const uchar next = uchar(stream[++i]);
                    if (next == 240)
                        break;
                    if (next != 255)
                        return false;
                }
            }
        } else if (verb < 241) {
            return false;
        }
    }
    return true;
}

// Sends in this process, so that the bounds can be set short: the failure
// as zeltactl would word it, empty on success.
QString send_here(const QString& url, const Playlist& playlist, std::atomic<int>* at = nullptr,
                  const zelta::SendStop* stop = nullptr)
{
    try {
        ComPort port;
        port.setPort(url);
        port.Open();
        zelta::send_playlist(port, playlist, [at](int index, int) { if (at) *at = index; }, stop);
        port.Close();
        return {};
    } catch (const zelta::EComPort& e) {
        return QString::fromStdString(zelta::serial_error_line(e));
    }
}

Playlist entries(int n)
{
    Playlist p;
    for (int i = 0; i < n; ++i)
        p.append(make_entry(4, "Entry " + std::to_string(1000000000 + i), 1, 1));
    return p;
}

// One entry with a text of 8 MB: more than the socket buffers on the way
// and a device server's own hold, written as one piece.
QByteArray huge_playlist_json()
{
    return "{\"entries\": [{\"text\": \"" + QByteArray(8 << 20, 'x') + "\", \"mode\": 1, \"speed\": 1, \"duration\": 1}]}";
}

// Waits until no more bytes have arrived at the server for ms, at most
// timeout_ms: the server's own buffer is full and the rest waits with us.
bool arrivals_stopped(QuietServer& server, int ms, int timeout_ms)
{
    QElapsedTimer total, still;
    total.start();
    still.start();
    int seen = server.unread();
    while (total.elapsed() < timeout_ms) {
        QTest::qWait(100);
        const int now = server.unread();
        if (now != seen || now == 0) {
            seen = now;
            still.restart();
        } else if (still.elapsed() >= ms) {
            return true;
        }
    }
    return false;
}

// n entries of 16 characters each: 24 bytes, a fifth of a second, each.
QByteArray playlist_json(int n)
{
    QByteArray json = "{\"entries\": [";
    for (int i = 0; i < n; ++i)
        json += QByteArray(i ? ", " : "") + "{\"text\": \"Entry " + QByteArray::number(i).rightJustified(10, '0')
                + "\", \"mode\": 4, \"speed\": 1, \"duration\": 1}";
    return json + "]}";
}

} // namespace

class TestNetPort : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString json_file(int n)
    {
        const QString path = dir.filePath(QStringLiteral("p%1.json").arg(n));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(playlist_json(n));
        return path;
    }
    QString huge_json_file()
    {
        const QString path = dir.filePath(QStringLiteral("huge.json"));
        QFile f(path);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write(huge_playlist_json());
        return path;
    }

private slots:
    void initTestCase()
    {
        if (!Ser2Net::available())
            QSKIP("ser2net is not installed (./dev test installs it)");
    }

    void cleanup()
    {
        ComPort::setStallTimeout(ComPort::kStallTimeoutMs);
        zelta::NetPort::setReplyTimeout(zelta::NetPort::kReplyTimeoutMs);
    }

    // What a server sends back is read and dropped, however much: the
    // send ends as it would without it, within its bounds.
    void flood_back_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QString>("said"); // empty: sent
        QTest::newRow("raw tcp, server reads") << "tcp" << true << "";
        QTest::newRow("rfc2217, server reads") << "rfc2217" << true << "";
        QTest::newRow("raw tcp, server never reads")
            << "tcp" << false << "WriteFile function failed (win error code: 110). The display held the line (XOFF) for 30 seconds.";
    }
    void flood_back()
    {
        QFETCH(QString, scheme);
        QFETCH(bool, reads);
        QFETCH(QString, said);
        TestServer server({reads, QByteArray(64 * 1024, '\x11'), 0, scheme == QLatin1String("rfc2217")});
        QVERIFY(server.ok());
        ComPort::setStallTimeout(2000);
        Playlist p = entries(8);
        if (!reads)
            p.append(make_entry(0, std::string(8 << 20, 'x'))); // more than every buffer on the way
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(send_here(server.url(scheme.toLatin1()), p), said);
        QVERIFY2(timer.elapsed() < 10000, QByteArray::number(timer.elapsed()).constData());
        if (reads) {
            QByteArray data;
            QVERIFY(telnet_data(server.received(), &data) || scheme == QLatin1String("tcp"));
            QCOMPARE(scheme == QLatin1String("tcp") ? server.received() : data, QByteArray::fromStdString(zelta::encode_stream(p)));
        }
    }

    // The settings asked of an RFC 2217 server are the display's, whatever
    // the server answers; then the speed is asked for again and again.
    void asks_the_display_settings()
    {
        TestServer server({true, {}, 0, true});
        QVERIFY(server.ok());
        QCOMPARE(send_here(server.url("rfc2217"), entries(2)), QString());
        const auto asked = server.asked();
        const std::vector<std::pair<int, unsigned>> want{{1, 1200}, {2, 7}, {3, 3}, {4, 1}, {5, 2}, {5, 8}, {5, 12}};
        QVERIFY(asked.size() > want.size());
        QVERIFY(std::equal(want.begin(), want.end(), asked.begin()));
        for (size_t i = want.size(); i < asked.size(); ++i)
            QCOMPARE(asked[i], (std::pair<int, unsigned>{1, 0}));
    }

    // A flood of telnet negotiations: the send fails saying so, and what
    // went out is well-formed telnet, every command whole, its data the
    // stream's beginning.
    void telnet_flood_data()
    {
        QTest::addColumn<QByteArray>("negotiation");
        QTest::newRow("WILL and DO of options refused") << QByteArray("\xff\xfb\x1b\xff\xfd\x18", 6);
        QTest::newRow("WILL ECHO, taken up once") << QByteArray("\xff\xfb\x01", 3);
        QTest::newRow("NOP") << QByteArray("\xff\xf1", 2);
    }
    void telnet_flood()
    {
        QFETCH(QByteArray, negotiation);
        QByteArray flood;
        for (int i = 0; flood.size() < 200000 * 3; ++i)
            flood += negotiation;
        TestServer server({true, QByteArray("\xff\xfd\x2c", 3) + flood, 1, true});
        QVERIFY(server.ok());
        const Playlist p = entries(4);
        // Refused while connecting or while asking the settings.
        const QString said = send_here(server.url("rfc2217"), p);
        QVERIFY2(said.endsWith("(win error code: 71). "
                               "The device server sent 10,000 telnet negotiations without data: is it a device server?"),
                 qPrintable(said));
        QTest::qWait(200);
        QByteArray data;
        QVERIFY(telnet_data(server.received(), &data));
        QVERIFY(QByteArray::fromStdString(zelta::encode_stream(p)).startsWith(data));
    }

    // ser2net stopped (SIGSTOP) while a send goes on: its kernel still
    // takes the bytes, but it answers nothing; the send fails once a
    // question has gone unanswered for the reply time, and its progress
    // stops where the server stopped taking.
    void stopped_server()
    {
        PtyPair pty;
        QVERIFY(pty.ok() && pty.spy() >= 0);
        Ser2Net server("telnet(rfc2217)", pty.slavePath());
        QVERIFY(server.start());
        zelta::NetPort::setReplyTimeout(2000);
        std::atomic<int> at{-1};
        std::atomic<bool> done{false};
        QString said;
        std::thread sending([&] {
            said = send_here(server.url("rfc2217"), entries(200), &at);
            done = true;
        });
        const auto finish = qScopeGuard([&] {
            ::kill(pid_t(server.pid()), SIGCONT);
            sending.join();
        });
        QVERIFY(pty.read(120, 10000).size() >= 120);
        QVERIFY(::kill(pid_t(server.pid()), SIGSTOP) == 0);
        const int at_stop = at;
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 15000)
            QTest::qWait(50);
        QVERIFY2(done, "the send did not notice");
        QCOMPARE(said, QString("WriteFile function failed (win error code: 110). "
                               "The device server stopped answering (no reply for 2 seconds)"));
        QVERIFY2(at <= at_stop + 1, qPrintable(QStringLiteral("%1 then %2").arg(at_stop).arg(at.load())));
    }

    // SIGINT or SIGTERM ends a send at once, whatever it waits for.
    void signal_at_each_stage_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<int>("signal");
        QTest::newRow("connecting") << "connect" << SIGINT;
        QTest::newRow("waiting for RFC 2217") << "telnet" << SIGTERM;
        QTest::newRow("waiting for the settings") << "settings" << SIGINT;
        QTest::newRow("writing, flooded back") << "flood" << SIGTERM;
    }
    void signal_at_each_stage()
    {
        QFETCH(QString, stage);
        QFETCH(int, signal);
        // connect: a listener whose queue is full drops the connection's
        // first packets, so that connecting takes seconds.
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto close_both = qScopeGuard([&] {
            ::close(filler);
            ::close(listener);
        });
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener, 0) == 0
                && ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) == 0);
        QVERIFY(::connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
        QuietServer quiet(stage == QLatin1String("settings") ? QByteArray("\xff\xfd\x2c") : QByteArray());
        TestServer flood({false, QByteArray(64 * 1024, '\x11'), 0, false});
        QVERIFY(quiet.ok() && flood.ok());
        const QString url = stage == QLatin1String("connect") ? QStringLiteral("tcp://127.0.0.1:%1").arg(ntohs(a.sin_port))
            : stage == QLatin1String("flood")               ? flood.url("tcp")
                                                              : quiet.url("rfc2217");
        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"), {"send", "--quiet", "--json", stage == QLatin1String("flood") ? huge_json_file() : json_file(2), "--port", url});
        QVERIFY(send.waitForStarted());
        QTest::qWait(stage == QLatin1String("flood") ? 2500 : 1000);
        QCOMPARE(send.state(), QProcess::Running);
        QElapsedTimer timer;
        timer.start();
        QVERIFY(::kill(pid_t(send.processId()), signal) == 0);
        QVERIFY2(send.waitForFinished(10000), "the signal did not end the send");
        QVERIFY2(timer.elapsed() < 1000, QByteArray::number(timer.elapsed()).constData());
        QCOMPARE(send.exitCode(), 128 + signal);
        QCOMPARE(send.readAllStandardError(),
                 QByteArray("zeltactl: send: stopped by ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ": 0 of "
                     + (stage == QLatin1String("flood") ? "1 entry" : "2 entries") + " sent, without the end byte\n");
    }

    // The bytes of encode, and (RFC 2217) the line settings asked of the
    // server while the connection stands: a pseudo-terminal keeps speed
    // and IXON but forces 8 bits without parity, so those are not read.
    void delivers_the_bytes_data()
    {
        QTest::addColumn<QString>("accepter");
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("host");
        QTest::newRow("rfc2217") << "telnet(rfc2217)" << "rfc2217" << "127.0.0.1";
        QTest::newRow("raw tcp") << "tcp" << "tcp" << "127.0.0.1";
        // rfc2217://[::1]:PORT
        QTest::newRow("rfc2217 over IPv6") << "telnet(rfc2217)" << "rfc2217" << "::1";
    }
    void delivers_the_bytes()
    {
        QFETCH(QString, accepter);
        QFETCH(QString, scheme);
        QFETCH(QString, host);
        if (host == QLatin1String("::1") && Ser2Net::free_port(true) == 0)
            QSKIP("this machine has no IPv6 loopback address (::1)");
        PtyPair pty;
        QVERIFY(pty.ok() && pty.spy() >= 0);
        Ser2Net server(accepter, pty.slavePath(), host);
        QVERIFY(server.start());
        const QString json = json_file(16);
        const QByteArray want = run_zeltactl({"encode", "--json", json}).out;
        QVERIFY(want.size() > 300);

        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"), {"send", "--json", json, "--port", server.url(scheme.toLatin1())});
        QByteArray got;
        bool saw_settings = false;
        QElapsedTimer timer;
        timer.start();
        while (got.size() < want.size() && timer.elapsed() < 30000) {
            got += pty.read(0, 50);
            termios t;
            if (!got.isEmpty() && tcgetattr(pty.spy(), &t) == 0 && cfgetospeed(&t) == B1200 && (t.c_iflag & IXON))
                saw_settings = true;
        }
        QVERIFY(send.waitForFinished(30000));
        QCOMPARE(send.exitCode(), 0);
        QCOMPARE(got, want);
        QCOMPARE(saw_settings, scheme == "rfc2217");
        if (host != QLatin1String("127.0.0.1"))
            QVERIFY2(server.url("x").contains("[" + host + "]"), qPrintable(server.url("x")));
    }

    // The far end holds the line (XOFF) for 5 s: the send waits, then completes.
    void waits_while_held()
    {
        PtyPair pty;
        QVERIFY(pty.ok() && pty.spy() >= 0);
        Ser2Net server("telnet(rfc2217)", pty.slavePath());
        QVERIFY(server.start());
        const QString json = json_file(16);
        const QByteArray want = run_zeltactl({"encode", "--json", json}).out;
        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"), {"send", "--json", json, "--port", server.url("rfc2217")});
        QByteArray got = pty.read(1, 10000);
        QVERIFY(!got.isEmpty());
        QVERIFY(pty.write("\x13"));
        QVERIFY(pty.waitOutputStopped(true));
        got += pty.read(0, 5000);
        QVERIFY(got.size() < want.size());
        QVERIFY(pty.write("\x11"));
        got += pty.read(want.size() - got.size(), 20000);
        QVERIFY(send.waitForFinished(30000));
        QCOMPARE(send.exitCode(), 0);
        QCOMPARE(got, want);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("accepter"); // empty: nothing listens
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("RFC 2217 off") << "telnet(rfc2217=false)"
                                      << QByteArray("zeltactl: send: SetCommState function failed (win error code: 22). "
                                                    "The device server refused 1200 bit/s\n");
        QTest::newRow("nothing listening") << ""
                                           << QByteArray("zeltactl: send: Unable to open com port (win error code: 111). "
                                                         "Connection refused: is the device server on and its port set up?\n");
    }
    void failures()
    {
        QFETCH(QString, accepter);
        QFETCH(QByteArray, said);
        PtyPair pty;
        QVERIFY(pty.ok() && pty.spy() >= 0);
        Ser2Net server(accepter, pty.slavePath());
        QVERIFY(accepter.isEmpty() || server.start());
        const QString url = accepter.isEmpty() ? QStringLiteral("rfc2217://127.0.0.1:%1").arg(Ser2Net::free_port())
                                               : server.url("rfc2217");
        QElapsedTimer timer;
        timer.start();
        const auto r = run_zeltactl({"send", "--json", json_file(2), "--port", url});
        QCOMPARE(r.exit_code, 1);
        QCOMPARE(r.err, said);
        // Told at once, not after the time the server has to answer.
        QVERIFY2(timer.elapsed() < 5000, QByteArray::number(timer.elapsed()).constData());
        QCOMPARE(pty.read(0, 200), QByteArray());
    }

    // A server that takes the connection and then says nothing, or takes
    // up RFC 2217 and answers no setting: after the time it has to answer,
    // an error that says so, never a hang.
    void silent_server_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("says nothing") << QByteArray()
                                      << QByteArray("zeltactl: send: Unable to open com port (win error code: 110). "
                                                    "The device server did not answer within 5 seconds\n");
        QTest::newRow("answers no setting") << QByteArray("\xff\xfd\x2c") // IAC DO COM-PORT-OPTION
                                            << QByteArray("zeltactl: send: SetCommState function failed (win error code: 110). "
                                                          "The device server did not answer the request for 1200 bit/s within 5 "
                                                          "seconds: does its port speak RFC 2217?\n");
    }
    void silent_server()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, said);
        QuietServer server(greeting);
        QVERIFY(server.ok());
        QElapsedTimer timer;
        timer.start();
        const auto r = run_zeltactl({"send", "--json", json_file(2), "--port", server.url("rfc2217")});
        QCOMPARE(r.err, said);
        QCOMPARE(r.exit_code, 1);
        // Said once the 5 seconds it names have passed, not seconds later.
        QVERIFY2(timer.elapsed() >= 5000 && timer.elapsed() < 7000, QByteArray::number(timer.elapsed()).constData());
    }

    // A server that stops taking bytes is a held line: the send fails once
    // nothing has been taken for the stall time (set short here), with the
    // words of a held local port. Raw TCP to a server that never reads;
    // RFC 2217 to ser2net whose line the display holds with XOFF. A
    // playlist of 2 KB fits in our own socket buffer at once: it has not
    // been sent while it waits there. (The server's kernel takes about
    // 1 KB however small its receive buffer is set.)
    void stalled_server_data()
    {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<int>("entries"); // 0: one entry of 8 MB
        QTest::newRow("raw tcp, never read") << "tcp" << 0;
        QTest::newRow("rfc2217, line held") << "rfc2217" << 0;
        QTest::newRow("raw tcp, never read, 2 KB") << "tcp" << 80;
    }
    void stalled_server()
    {
        QFETCH(QString, scheme);
        QFETCH(int, entries);
        PtyPair pty;
        QVERIFY(pty.ok() && pty.spy() >= 0);
        QuietServer quiet({}, 1); // the smallest the kernel allows
        Ser2Net ser2net("telnet(rfc2217)", pty.slavePath());
        QString url;
        if (scheme == QLatin1String("tcp")) {
            QVERIFY(quiet.ok());
            url = quiet.url("tcp");
        } else {
            QVERIFY(ser2net.start());
            url = ser2net.url("rfc2217");
        }
        ComPort::setStallTimeout(2000);
        Playlist p = ::entries(entries);
        if (entries == 0)
            p.append(make_entry(0, std::string(8 << 20, 'x')));
        std::atomic<bool> done{false};
        QString said;
        std::thread sending([&] {
            said = send_here(url, p);
            done = true;
        });
        const auto join = qScopeGuard([&] { sending.join(); });
        if (scheme == QLatin1String("rfc2217")) {
            QVERIFY(!pty.read(1, 10000).isEmpty());
            QVERIFY(pty.write("\x13"));
            QVERIFY(pty.waitOutputStopped(true));
        }
        QElapsedTimer timer;
        timer.start();
        while (!done && timer.elapsed() < 40000)
            QTest::qWait(50);
        QVERIFY2(done, "the send did not end");
        QCOMPARE(said, QString("WriteFile function failed (win error code: 110). The display held the line (XOFF) for 30 seconds."));
    }

    // SIGINT while the server takes nothing: the send ends at once, as
    // Stop does on a held line, not after the stall time; also while the
    // last bytes wait in our own socket buffer.
    void stop_while_stalled_data()
    {
        QTest::addColumn<int>("entries"); // 0: one entry of 8 MB
        QTest::addColumn<QString>("said");
        QTest::newRow("writing") << 0 << "0 of 1 entry";
        QTest::newRow("waiting for the socket to empty") << 80 << "\\d+ of 80 entries";
    }
    void stop_while_stalled()
    {
        QFETCH(int, entries);
        QFETCH(QString, said);
        QuietServer server({}, 1);
        QVERIFY(server.ok());
        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"),
                   {"send", "--quiet", "--json", entries ? json_file(entries) : huge_json_file(), "--port", server.url("tcp")});
        // Held for longer than Stop's second.
        QVERIFY2(arrivals_stopped(server, 2000, 25000), "the server's buffer did not fill");
        QVERIFY(::kill(pid_t(send.processId()), SIGINT) == 0);
        QVERIFY2(send.waitForFinished(10000), "SIGINT did not end the send");
        const QString err = QString::fromLatin1(send.readAllStandardError());
        QVERIFY2(QRegularExpression("^zeltactl: send: stopped by SIGINT: " + said + " sent, without the end byte\n$").match(err).hasMatch(),
                 qPrintable(err));
        QCOMPARE(send.exitCode(), 130);
    }

    // SIGINT while the name is looked up: in a network namespace of the
    // test's own whose only name server (on its loopback) never answers.
    void signal_while_looking_up()
    {
        const QString unshare = QStandardPaths::findExecutable("unshare");
        const QString ip = QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
        const QString python = QStandardPaths::findExecutable("python3");
        if (unshare.isEmpty() || ip.isEmpty() || python.isEmpty())
            QSKIP("unshare (util-linux), ip (iproute2) or python3 is not installed");
        const QStringList in_namespace{"--user", "--map-root-user", "--net", "--mount"};
        QProcess probe;
        probe.start(unshare, in_namespace + QStringList{"true"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP(qPrintable("this machine allows no namespaces of a user's own: "
                             + QString::fromLocal8Bit(probe.readAllStandardError()).trimmed()));
        const QString resolv = dir.filePath("resolv.conf");
        QFile f(resolv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
        f.close();
        const QString ready = dir.filePath("dns-ready");
        // The name server: takes each question and never answers (it ends
        // by itself after 20 s).
        const QString script = QStringLiteral(
            "%1 link set lo up && mount --bind \"$0\" /etc/resolv.conf && "
            "%2 -c 'import socket,time,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); "
            "s.bind((\"127.0.0.1\",53)); open(sys.argv[1],\"w\").close(); time.sleep(20)' \"$1\" & "
            "while [ ! -e \"$1\" ]; do sleep 0.05; done; shift; exec \"$@\"").arg(ip, python);
        QProcess send;
        send.start(unshare, in_namespace + QStringList{"sh", "-c", script, resolv, ready, qEnvironmentVariable("ZELTACTL"),
                                                        "send", "--json", json_file(2), "--port", "tcp://sign.example:4001"});
        QVERIFY(send.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        while (!QFile::exists(ready) && timer.elapsed() < 10000)
            QTest::qWait(20);
        QVERIFY(QFile::exists(ready));
        QTest::qWait(1000);
        QCOMPARE(send.state(), QProcess::Running);
        timer.restart();
        QVERIFY(::kill(pid_t(send.processId()), SIGINT) == 0);
        QVERIFY2(send.waitForFinished(10000), "SIGINT did not end the send");
        QVERIFY2(timer.elapsed() < 1000, QByteArray::number(timer.elapsed()).constData());
        QCOMPARE(send.readAllStandardError(), QByteArray("zeltactl: send: stopped by SIGINT: 0 of 2 entries sent, without the end byte\n"));
        QCOMPARE(send.exitCode(), 130);
    }

    // connect() meets EHOSTUNREACH: in a network namespace of the test's
    // own, with an address of its own (without one, the library would not
    // even look a numeric address up) and an unreachable route.
    void no_route_to_host()
    {
        const QString unshare = QStandardPaths::findExecutable("unshare");
        const QString ip = QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
        if (unshare.isEmpty() || ip.isEmpty())
            QSKIP("unshare (util-linux) or ip (iproute2) is not installed");
        const QStringList in_namespace{"--user", "--map-root-user", "--net"};
        QProcess probe;
        probe.start(unshare, in_namespace + QStringList{"true"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP(qPrintable("this machine allows no network namespace of a user's own: "
                             + QString::fromLocal8Bit(probe.readAllStandardError()).trimmed()));
        const QString script = QStringLiteral("%1 link set lo up && %1 address add 10.9.8.1/32 dev lo && "
                                              "%1 route add unreachable 10.9.9.0/24 && exec \"$@\"").arg(ip);
        QProcess send;
        send.start(unshare, in_namespace + QStringList{"sh", "-c", script, "sh", qEnvironmentVariable("ZELTACTL"), "send",
                                                        "--json", json_file(2), "--port", "tcp://10.9.9.1:4001"});
        QVERIFY(send.waitForFinished(30000));
        QCOMPARE(send.readAllStandardError(),
                 QByteArray("zeltactl: send: Unable to open com port (win error code: 113). "
                            "No route to host: is the device server on, and its address right?\n"));
        QCOMPARE(send.exitCode(), 1);
    }

    // The server killed mid-send: an error, never a hang.
    void server_killed()
    {
        PtyPair pty;
        QVERIFY(pty.ok() && pty.spy() >= 0);
        Ser2Net server("telnet(rfc2217)", pty.slavePath());
        QVERIFY(server.start());
        QProcess send;
        send.start(qEnvironmentVariable("ZELTACTL"), {"send", "--json", json_file(40), "--port", server.url("rfc2217")});
        QVERIFY(!pty.read(1, 10000).isEmpty());
        server.kill();
        QVERIFY(send.waitForFinished(35000));
        QCOMPARE(send.exitStatus(), QProcess::NormalExit);
        QCOMPARE(send.exitCode(), 1);
        const QByteArray err = send.readAllStandardError();
        QVERIFY2(err.startsWith("zeltactl: send: WriteFile function failed"), err.constData());
    }
};

QTEST_GUILESS_MAIN(TestNetPort)
#include "test_netport.moc"
