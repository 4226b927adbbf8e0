#include "link/comport.h"
#include "fakeoutq.h"
#include "linkfixtures.h"
#include "model/errors.h"
#include "ptypair.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <thread>

namespace {

QByteArray all_bytes()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(char(i));
    return b;
}

// Bytes waiting in the slave side's input, read through the test's own
// descriptor.
QByteArray slave_input(PtyPair& pty)
{
    QByteArray got;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pty.spy(), buffer, sizeof buffer)) > 0)
        got.append(buffer, n);
    return got;
}

QString timed_out()
{
    return QStringLiteral("WriteFile function failed (win error code: %1)").arg(ETIMEDOUT);
}

const QString kNoError = QStringLiteral("(no error)");

} // namespace

class TestComPort : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        ComPort::setStallTimeout(ComPort::kStallTimeoutMs);
        ComPort::setUartIoctl({});
    }

    void defaults_and_device_paths()
    {
        ComPort port;
        QCOMPARE(port.Port(), QStringLiteral("ttyS1"));
        QVERIFY(!port.Connected());
        QCOMPARE(ComPort::devicePath("ttyS1"), QStringLiteral("/dev/ttyS1"));
        QCOMPARE(ComPort::devicePath("ttyUSB0"), QStringLiteral("/dev/ttyUSB0"));
        QCOMPARE(ComPort::devicePath("/dev/serial/by-id/usb-x"), QStringLiteral("/dev/serial/by-id/usb-x"));
        QCOMPARE(ComPort::devicePath("./tty"), QStringLiteral("./tty"));
        QVERIFY(ComPort::kStallTimeoutMs == 30000);
    }

    void open_failures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("absent device name")
            << "ttyZELTA-none" << "Unable to open com port (win error code: 2)";
        QTest::newRow("absent path")
            << "/dev/zelta/none" << "Unable to open com port (win error code: 2)";
        QTest::newRow("empty name") << "" << "Unable to open com port (win error code: 2)";
        QTest::newRow("not a terminal")
            << "/dev/null" << QStringLiteral("Unable to open com port (win error code: %1)").arg(ENOTTY);
    }
    void open_failures()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        ComPort port;
        port.setPort(name);
        QCOMPARE(message_of([&] { port.Open(); }), message);
        QVERIFY(!port.Connected());
        QCOMPARE(message_of([&] { port.setConnected(true); }), message);
        QVERIFY(!port.Connected());
        QCOMPARE(port.Port(), name);
    }

    void line_settings_applied()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        QVERIFY(pty.spy() >= 0);
        ComPort port;
        port.setPort(pty.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.Open());
        QVERIFY(port.Connected());

        termios t;
        QCOMPARE(tcgetattr(pty.spy(), &t), 0);
        QCOMPARE(cfgetispeed(&t), speed_t(B1200));
        QCOMPARE(cfgetospeed(&t), speed_t(B1200));
        QCOMPARE(t.c_iflag, tcflag_t(INPCK | IXON | IXOFF)); // no IXANY, ICRNL, ISTRIP, ...
        QCOMPARE(t.c_oflag, tcflag_t(0));                    // no OPOST
        QCOMPARE(t.c_lflag, tcflag_t(0));                    // no ICANON, ECHO, ISIG
        QVERIFY(t.c_cflag & CLOCAL);
        QVERIFY(t.c_cflag & CREAD);
        QVERIFY(!(t.c_cflag & CSTOPB));
        QVERIFY(!(t.c_cflag & CRTSCTS));
        QCOMPARE(int(t.c_cc[VSTART]), 0x11);
        QCOMPARE(int(t.c_cc[VSTOP]), 0x13);
        QCOMPARE(int(t.c_cc[VMIN]), 0);
        QCOMPARE(int(t.c_cc[VTIME]), 0);

        // A pseudo-terminal always keeps 8 bits without parity, so the
        // character format is checked on what the port asks for.
        termios asked = t;
        ComPort::lineSettings(asked);
        QCOMPARE(asked.c_cflag & CSIZE, tcflag_t(CS7));
        QVERIFY(asked.c_cflag & PARENB);
        QVERIFY(!(asked.c_cflag & PARODD));
        QVERIFY(!(asked.c_cflag & CSTOPB));
    }

    void bytes_arrive_exactly()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort port;
        port.setPort(pty.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.setConnected(true));
        QVERIFY(port.Connected());
        const QByteArray bytes = all_bytes();
        int sent[4] = {-1, -1, -1, -1};
        QVERIFY_THROWS_NO_EXCEPTION(sent[0] = port.Write(bytes.constData(), int(bytes.size())));
        QVERIFY_THROWS_NO_EXCEPTION(sent[1] = port.WriteStr(std::string("line\r\n\x1a", 7)));
        QVERIFY_THROWS_NO_EXCEPTION(sent[2] = port.WriteStr(std::string()));
        QVERIFY_THROWS_NO_EXCEPTION(sent[3] = port.Write("x", 0));
        QCOMPARE(sent[0], 256);
        QCOMPARE(sent[1], 7);
        QCOMPARE(sent[2], 0);
        QCOMPARE(sent[3], 0);
        const QByteArray expected = bytes + QByteArray("line\r\n\x1a", 7);
        QCOMPARE(pty.read(int(expected.size())), expected);
        QCOMPARE(pty.read(0, 100), QByteArray());
    }

    void write_while_closed_fails()
    {
        ComPort port;
        QCOMPARE(message_of([&] { port.Write("a", 1); }),
                 QStringLiteral("WriteFile function failed (win error code: %1)").arg(EBADF));
    }

    // No second opener, not even one running as root, while we hold it.
    void exclusive_while_connected()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort first;
        first.setPort(pty.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(first.Open());

        ComPort second;
        second.setPort(pty.slavePath());
        QCOMPARE(message_of([&] { second.Open(); }),
                 QStringLiteral("Unable to open com port (win error code: %1)").arg(EBUSY));
        QVERIFY(!second.Connected());
        QVERIFY(first.Connected());
        QVERIFY_THROWS_NO_EXCEPTION(first.WriteStr("still mine"));
        QCOMPARE(pty.read(10), QByteArray("still mine"));

        // Another program's lock attempt fails as well.
        const int other = ::open(pty.slavePath().toLocal8Bit().constData(),
                                 O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (other >= 0) { // refused outright unless we are root
            QCOMPARE(flock(other, LOCK_EX | LOCK_NB), -1);
            ::close(other);
        }

        first.setConnected(false);
        QVERIFY(!first.Connected());
        QVERIFY_THROWS_NO_EXCEPTION(second.Open());
        QVERIFY(second.Connected());
    }

    void port_assignment()
    {
        PtyPair a, b;
        QVERIFY(a.ok() && b.ok());
        ComPort port;

        // Closed: only the name changes.
        port.setPort(a.slavePath());
        QVERIFY(!port.Connected());
        QVERIFY_THROWS_NO_EXCEPTION(port.Open());
        QVERIFY_THROWS_NO_EXCEPTION(port.Open()); // open already: nothing happens
        QVERIFY_THROWS_NO_EXCEPTION(port.setConnected(true));
        QVERIFY(port.Connected());

        // The same name leaves the port as it is: input that the display
        // sent is still waiting, where reopening would have discarded it.
        QVERIFY(a.spy() >= 0);
        QVERIFY(a.write("kept"));
        QVERIFY(a.waitInputQueued(4));
        QVERIFY_THROWS_NO_EXCEPTION(port.setPort(a.slavePath()));
        QVERIFY(port.Connected());
        QCOMPARE(slave_input(a), QByteArray("kept"));

        // Another name while open: closed, and opened on the new device.
        QVERIFY_THROWS_NO_EXCEPTION(port.setPort(b.slavePath()));
        QVERIFY(port.Connected());
        QCOMPARE(port.Port(), b.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.WriteStr("on b"));
        QCOMPARE(b.read(4), QByteArray("on b"));
        QCOMPARE(a.read(0, 100), QByteArray());
        ComPort other;
        other.setPort(a.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(other.Open()); // a was released
        other.Close();

        // A name that cannot be opened: the error, closed under that name.
        QCOMPARE(message_of([&] { port.setPort("/dev/zelta/none"); }),
                 QStringLiteral("Unable to open com port (win error code: 2)"));
        QVERIFY(!port.Connected());
        QCOMPARE(port.Port(), QStringLiteral("/dev/zelta/none"));
        port.setPort(b.slavePath());
        QVERIFY(!port.Connected());
    }

    // What the display sends is thrown away: during writes, so that it can
    // never fill our input, and at Close.
    void received_bytes_discarded()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        QVERIFY(pty.spy() >= 0);
        ComPort port;
        port.setPort(pty.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.Open());

        QVERIFY(pty.write(QByteArray(3000, 'r')));
        QVERIFY(pty.waitInputQueued(3000));
        QVERIFY_THROWS_NO_EXCEPTION(port.WriteStr("abc"));
        QCOMPARE(pty.read(3), QByteArray("abc"));
        QCOMPARE(slave_input(pty), QByteArray());

        QVERIFY(pty.write("late"));
        QVERIFY(pty.waitInputQueued(4));
        port.Close();
        QCOMPARE(slave_input(pty), QByteArray());
    }

    // XOFF from the display holds a write until XON; meanwhile the
    // progress hook keeps being called. A hold shorter than the stall time
    // (five hook calls, about 200 ms, against 2 s) is no failure.
    void xoff_holds_write_until_xon()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort::setStallTimeout(2000);
        ComPort port;
        port.setPort(pty.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.Open());
        QVERIFY(pty.write("\x13"));
        QVERIFY(pty.waitOutputStopped(true));

        int calls = 0;
        QByteArray seen_while_held;
        port.setProgressHook([&] {
            seen_while_held += pty.read();
            if (++calls == 5)
                pty.write("\x11");
        });
        int written = 0;
        QCOMPARE(message_of([&] { written = port.WriteStr("released"); }), kNoError);
        QCOMPARE(written, 8);
        QCOMPARE(seen_while_held, QByteArray());
        QVERIFY2(calls >= 5, qPrintable(QString::number(calls)));
        QCOMPARE(pty.read(8), QByteArray("released"));
        QVERIFY(port.Connected());
    }

    // A line held for the stall time fails the write; the port stays open,
    // nothing of the failed write comes out later, the next write works.
    void stalled_write_times_out()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort::setStallTimeout(200);
        ComPort port;
        port.setPort(pty.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.Open());
        QVERIFY(pty.write("\x13"));
        QVERIFY(pty.waitOutputStopped(true));
        QCOMPARE(message_of([&] { port.WriteStr("never"); }), timed_out());
        QVERIFY(port.Connected());

        QVERIFY(pty.write("\x11"));
        QVERIFY(pty.waitOutputStopped(false));
        QVERIFY_THROWS_NO_EXCEPTION(port.WriteStr("next"));
        QCOMPARE(pty.read(4), QByteArray("next"));
        QCOMPARE(pty.read(0, 100), QByteArray());
    }

    // The far end goes away during a write: one error, and the port is
    // closed, since the device is gone; connecting again works.
    void device_gone_during_write()
    {
        auto pty = std::make_unique<PtyPair>();
        QVERIFY(pty->ok());
        ComPort port;
        port.setPort(pty->slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.Open());
        QVERIFY(pty->write("\x13"));
        QVERIFY(pty->waitOutputStopped(true));
        port.setProgressHook([&] { pty->closeMaster(); });
        QCOMPARE(message_of([&] { port.WriteStr("lost"); }),
                 QStringLiteral("WriteFile function failed (win error code: %1)").arg(EIO));
        QVERIFY(!port.Connected());
        port.setProgressHook({});

        PtyPair fresh;
        QVERIFY(fresh.ok());
        port.setPort(fresh.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.setConnected(true));
        QVERIFY_THROWS_NO_EXCEPTION(port.WriteStr("again"));
        QCOMPARE(fresh.read(5), QByteArray("again"));
    }

    // The hook may close the port (the window going away): the write ends
    // with an error and nothing of it goes out later.
    void closed_from_progress_hook()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort port;
        port.setPort(pty.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.Open());
        QVERIFY(pty.write("\x13"));
        QVERIFY(pty.waitOutputStopped(true));
        port.setProgressHook([&] { port.Close(); });
        QCOMPARE(message_of([&] { port.WriteStr("gone"); }),
                 QStringLiteral("WriteFile function failed (win error code: %1)").arg(EBADF));
        QVERIFY(!port.Connected());
        QVERIFY(pty.write("\x11"));
        QCOMPARE(pty.read(0, 100), QByteArray());
    }

    // The reader takes nothing until after the write has timed out, then
    // reads on: nothing of the failed write arrives. Its buffer is first
    // filled by an earlier write, so the failed write's bytes can only wait
    // behind those; what a time-out leaves queued is dropped.
    void stalled_write_leaves_nothing_behind()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort::setStallTimeout(200);
        ComPort port;
        port.setPort(pty.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.Open());
        const QByteArray earlier(6000, 'a');
        QCOMPARE(message_of([&] { port.Write(earlier.constData(), int(earlier.size())); }), kNoError);
        const QByteArray big(256 * 1024, 'x');
        QCOMPARE(message_of([&] { port.Write(big.constData(), int(big.size())); }), timed_out());
        QVERIFY(port.Connected());

        const QByteArray later = pty.read(0, 300);
        QCOMPARE(later.count('x'), 0);
        QCOMPARE(later.count('a'), later.size());
        QVERIFY_THROWS_NO_EXCEPTION(port.WriteStr("next"));
        QCOMPARE(pty.read(4), QByteArray("next"));
    }

    // A slow line that keeps moving: the reader takes a little at a time,
    // with one pause of a third of the stall time, for longer than the stall
    // time in all. The stall counts from the last progress: the write
    // succeeds. (The far side of a pseudo-terminal takes more only once its
    // reader has nearly emptied its 4 KiB buffer: progress comes in steps
    // of about four reads.)
    void slow_reader_keeps_write_going()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        const int stall = 600;
        ComPort::setStallTimeout(stall);
        ComPort port;
        port.setPort(pty.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.Open());
        QByteArray sent;
        while (sent.size() < 192 * 1024)
            sent += all_bytes();

        QByteArray got;
        qint64 last_read_ms = 0;
        std::atomic<bool> write_ended{false};
        QElapsedTimer clock;
        clock.start();
        std::thread reader([&] {
            using namespace std::chrono_literals;
            for (int reads = 0; got.size() < sent.size() && clock.elapsed() < 10000;) {
                pollfd p{pty.master(), POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) {
                    if (write_ended)
                        break; // a failed write: nothing more comes
                    continue;
                }
                char buffer[1024];
                const ssize_t n = ::read(pty.master(), buffer, sizeof buffer);
                if (n > 0) {
                    got.append(buffer, n);
                    last_read_ms = clock.elapsed();
                }
                std::this_thread::sleep_for(++reads == 40 ? std::chrono::milliseconds(stall / 3) : 5ms);
            }
        });
        int written = 0;
        const QString failure = message_of([&] { written = port.Write(sent.constData(), int(sent.size())); });
        write_ended = true;
        reader.join();
        QCOMPARE(failure, kNoError);
        QCOMPARE(written, int(sent.size()));
        QCOMPARE(got, sent);
        // The fixture did what it says: the reader was still taking bytes
        // after the stall time had passed.
        QVERIFY2(last_read_ms > stall, qPrintable(QString::number(last_read_ms)));
    }

    // A pseudo-terminal has no output queue to wait for, so the driver's
    // count is faked (fakeoutq.h). The count goes down one byte every 60 ms,
    // eight in all: 480 ms against a stall time of 300. Progress while
    // draining counts: the write returns once the queue is empty.
    void draining_slowly_is_progress()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort::setStallTimeout(300);
        ComPort port;
        port.setPort(pty.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.Open());
        QElapsedTimer since_first;
        int last_count = -1;
        FakeOutputQueue queue(pty.slavePath(), [&] {
            if (!since_first.isValid())
                since_first.start();
            return last_count = std::max(0, 8 - int(since_first.elapsed() / 60));
        });
        QVERIFY(queue.ok());
        QCOMPARE(message_of([&] { port.WriteStr("drained"); }), kNoError);
        QVERIFY(queue.asked() > 8);
        QCOMPARE(last_count, 0);
        QCOMPARE(pty.read(7), QByteArray("drained"));
    }

    // A queue that stops going down fails the write after the stall time;
    // the port stays open.
    void draining_stalled_times_out()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort::setStallTimeout(150);
        ComPort port;
        port.setPort(pty.slavePath());
        QVERIFY_THROWS_NO_EXCEPTION(port.Open());
        int count = 6;
        FakeOutputQueue queue(pty.slavePath(), [&] { return count > 3 ? count-- : count; });
        QVERIFY(queue.ok());
        QCOMPARE(message_of([&] { port.WriteStr("stuck"); }), timed_out());
        QVERIFY(port.Connected());
        QCOMPARE(count, 3);
    }

    // After its bytes leave the queue, a write waits for the UART's FIFO to
    // empty, but no longer than a FIFO of the size the driver reports needs
    // at 1200 bit/s (16 bytes and the shift register: 141 ms, plus 100 ms
    // of slack). A driver that never reports it empty is not asked again
    // on that port until it is opened anew.
    void fifo_wait_data()
    {
        QTest::addColumn<int>("empty_after_ms"); // -1: never reported empty
        QTest::addColumn<int>("min_ms");
        QTest::addColumn<int>("max_ms");
        QTest::addColumn<bool>("asked_again");
        QTest::newRow("honest UART") << 120 << 120 << 230 << true;
        QTest::newRow("never empty") << -1 << 241 << 1500 << false;
    }
    void fifo_wait()
    {
        QFETCH(int, empty_after_ms);
        QFETCH(int, min_ms);
        QFETCH(int, max_ms);
        QFETCH(bool, asked_again);
        PtyPair pty;
        QVERIFY(pty.ok());
        QElapsedTimer since_write;
        int asked = 0;
        ComPort::setUartIoctl([&](int fd, unsigned long request, void* arg) {
            if (request == TIOCGSERIAL) {
                static_cast<serial_struct*>(arg)->xmit_fifo_size = 16;
                return 0;
            }
            if (request == TIOCSERGETLSR) {
                ++asked;
                const bool empty = empty_after_ms >= 0 && since_write.elapsed() >= empty_after_ms;
                *static_cast<unsigned int*>(arg) = empty ? TIOCSER_TEMT : 0;
                return 0;
            }
            return ::ioctl(fd, request, arg);
        });
        ComPort port;
        port.setPort(pty.slavePath());
        port.Open();

        since_write.start();
        QCOMPARE(port.WriteStr("first"), 5);
        const qint64 took = since_write.elapsed();
        QVERIFY2(took >= min_ms && took <= max_ms, qPrintable(QString::number(took)));
        QCOMPARE(pty.read(5), QByteArray("first"));

        asked = 0;
        since_write.start();
        port.WriteStr("second");
        QCOMPARE(asked > 0, asked_again);
        QCOMPARE(pty.read(6), QByteArray("second"));

        // Another open asks again.
        port.Close();
        port.Open();
        asked = 0;
        since_write.start();
        port.WriteStr("third");
        QVERIFY(asked > 0);
        QCOMPARE(pty.read(5), QByteArray("third"));
    }
};

QTEST_GUILESS_MAIN(TestComPort)
#include "test_comport.moc"
