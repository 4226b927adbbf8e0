#include "link/comport.h"
#include "linkfixtures.h"
#include "model/errors.h"
#include "ptypair.h"

#include <QElapsedTimer>
#include <QTest>

#include <cerrno>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/file.h>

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
        port.Open();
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
        port.setConnected(true);
        QVERIFY(port.Connected());
        const QByteArray bytes = all_bytes();
        QCOMPARE(port.Write(bytes.constData(), int(bytes.size())), 256);
        QCOMPARE(port.WriteStr(std::string("line\r\n\x1a", 7)), 7);
        QCOMPARE(port.WriteStr(std::string()), 0);
        QCOMPARE(port.Write("x", 0), 0);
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
        first.Open();

        ComPort second;
        second.setPort(pty.slavePath());
        QCOMPARE(message_of([&] { second.Open(); }),
                 QStringLiteral("Unable to open com port (win error code: %1)").arg(EBUSY));
        QVERIFY(!second.Connected());
        QVERIFY(first.Connected());
        first.WriteStr("still mine");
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
        second.Open();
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
        port.Open();
        port.Open(); // open already: nothing happens
        port.setConnected(true);
        QVERIFY(port.Connected());

        // The same name leaves the port as it is: input that the display
        // sent is still waiting, where reopening would have discarded it.
        QVERIFY(a.spy() >= 0);
        QVERIFY(a.write("kept"));
        QVERIFY(a.waitInputQueued(4));
        port.setPort(a.slavePath());
        QVERIFY(port.Connected());
        QCOMPARE(slave_input(a), QByteArray("kept"));

        // Another name while open: closed, and opened on the new device.
        port.setPort(b.slavePath());
        QVERIFY(port.Connected());
        QCOMPARE(port.Port(), b.slavePath());
        port.WriteStr("on b");
        QCOMPARE(b.read(4), QByteArray("on b"));
        QCOMPARE(a.read(0, 100), QByteArray());
        ComPort other;
        other.setPort(a.slavePath());
        other.Open(); // a was released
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
        port.Open();

        QVERIFY(pty.write(QByteArray(3000, 'r')));
        QVERIFY(pty.waitInputQueued(3000));
        port.WriteStr("abc");
        QCOMPARE(pty.read(3), QByteArray("abc"));
        QCOMPARE(slave_input(pty), QByteArray());

        QVERIFY(pty.write("late"));
        QVERIFY(pty.waitInputQueued(4));
        port.Close();
        QCOMPARE(slave_input(pty), QByteArray());
    }

    // XOFF from the display holds a write until XON; meanwhile the
    // progress hook keeps being called.
    void xoff_holds_write_until_xon()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort port;
        port.setPort(pty.slavePath());
        port.Open();
        QVERIFY(pty.write("\x13"));
        QVERIFY(pty.waitOutputStopped(true));

        int calls = 0;
        QByteArray seen_while_held;
        QElapsedTimer held;
        held.start();
        port.setProgressHook([&] {
            ++calls;
            seen_while_held += pty.read();
            if (held.elapsed() >= 300)
                pty.write("\x11");
        });
        QCOMPARE(port.WriteStr("released"), 8);
        QVERIFY(held.elapsed() >= 300);
        QCOMPARE(seen_while_held, QByteArray());
        QVERIFY2(calls >= 3, qPrintable(QString::number(calls)));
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
        port.Open();
        QVERIFY(pty.write("\x13"));
        QVERIFY(pty.waitOutputStopped(true));
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(message_of([&] { port.WriteStr("never"); }),
                 QStringLiteral("WriteFile function failed (win error code: %1)").arg(ETIMEDOUT));
        QVERIFY(timer.elapsed() >= 200);
        QVERIFY(port.Connected());

        QVERIFY(pty.write("\x11"));
        QVERIFY(pty.waitOutputStopped(false));
        port.WriteStr("next");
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
        port.Open();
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
        port.setConnected(true);
        port.WriteStr("again");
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
        port.Open();
        QVERIFY(pty.write("\x13"));
        QVERIFY(pty.waitOutputStopped(true));
        port.setProgressHook([&] { port.Close(); });
        QCOMPARE(message_of([&] { port.WriteStr("gone"); }),
                 QStringLiteral("WriteFile function failed (win error code: %1)").arg(EBADF));
        QVERIFY(!port.Connected());
        QVERIFY(pty.write("\x11"));
        QCOMPARE(pty.read(0, 100), QByteArray());
    }

    void stall_when_nobody_reads()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort::setStallTimeout(200);
        ComPort port;
        port.setPort(pty.slavePath());
        port.Open();
        const QByteArray big(256 * 1024, 'x');
        QCOMPARE(message_of([&] { port.Write(big.constData(), int(big.size())); }),
                 QStringLiteral("WriteFile function failed (win error code: %1)").arg(ETIMEDOUT));
        QVERIFY(port.Connected());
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
