#include "link/comport.h"
#include "link/portlist.h"
#include "link/sendestimate.h"
#include "link/sender.h"
#include "link/stream.h"
#include "linkfixtures.h"
#include "model/errors.h"
#include "ptypair.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

namespace {

Playlist sample()
{
    Playlist p;
    const struct {
        int mode;
        bool inverse;
        const char* text;
    } rows[] = {
        {1, false, "Welcome aboard"}, {4, true, "Gate 7"},       {3, false, "ABCDEFGHIJKLMNOPQRST"},
        {6, false, ""},               {0, true, "\xc1\r\x7f"},    {5, true, ""},
    };
    for (const auto& r : rows)
        p.append(make_entry(r.mode, r.text, 2, 0, false, r.inverse));
    return p;
}

} // namespace

class TestSender : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { ComPort::setStallTimeout(ComPort::kStallTimeoutMs); }

    // The stream arrives whole, and progress comes just before each
    // entry, in order, after the preamble.
    void sends_the_stream()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort port;
        port.setPort(pty.slavePath());
        port.Open();
        const Playlist p = sample();
        const QByteArray stream = bytes(zelta::encode_stream(p));
        const std::vector<int> offsets = record_offsets(p);

        QByteArray received;
        QList<int> indexes;
        zelta::send_playlist(port, p, [&](int index, int count) {
            QCOMPARE(count, p.count());
            received += pty.read(offsets[size_t(index)] - int(received.size()));
            QCOMPARE(received, stream.left(offsets[size_t(index)]));
            indexes.append(index);
        });
        received += pty.read(int(stream.size() - received.size()));
        QCOMPARE(received, stream);
        QCOMPARE(indexes, (QList<int>{0, 1, 2, 3, 4, 5}));
        QCOMPARE(bytes(p.item_at(2).text), QByteArray("ABCDEFGHIJKLMNOPQRST"));
    }

    void empty_playlist_sends_empty_programme()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort port;
        port.setPort(pty.slavePath());
        port.Open();
        bool called = false;
        zelta::send_playlist(port, Playlist(), [&](int, int) { called = true; });
        QCOMPARE(pty.read(6), QByteArray("\r\r\r\n\x01\x1a"));
        QVERIFY(!called);
    }

    // A write that fails stops Send at once: no further byte, no end
    // byte; the port stays open and the next Send starts from the
    // preamble.
    void failed_write_stops_send()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort::setStallTimeout(200);
        ComPort port;
        port.setPort(pty.slavePath());
        port.Open();
        const Playlist p = sample();
        const QByteArray stream = bytes(zelta::encode_stream(p));
        const int cut = record_offsets(p)[3];

        try {
            zelta::send_playlist(port, p, [&](int index, int) {
                if (index == 3) { // the display holds the line for good
                    pty.write("\x13");
                    QVERIFY(pty.waitOutputStopped(true));
                }
            });
            QFAIL("no error");
        } catch (const zelta::EComPort& e) {
            QCOMPARE(QString::fromStdString(e.message()),
                     QStringLiteral("WriteFile function failed (win error code: %1)").arg(ETIMEDOUT));
        }
        QVERIFY(port.Connected());
        pty.write("\x11");
        QVERIFY(pty.waitOutputStopped(false));
        QCOMPARE(pty.read(cut), stream.left(cut));
        QCOMPARE(pty.read(0, 100), QByteArray());

        zelta::send_playlist(port, p);
        QCOMPARE(pty.read(int(stream.size())), stream);
    }

    // Stop asked for while entry `at` starts: that record goes out whole,
    // then the end byte. With the line held at that moment instead, the
    // send ends at once: nothing more, also after XON.
    void stop_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("held");
        QTest::newRow("first entry") << 0 << false;
        QTest::newRow("middle entry") << 3 << false;
        QTest::newRow("last entry") << 5 << false;
        QTest::newRow("held at the first entry") << 0 << true;
        QTest::newRow("held at a middle entry") << 3 << true;
    }
    void stop()
    {
        QFETCH(int, at);
        QFETCH(bool, held);
        zelta::SendStop::setHeldAfter(100);
        const auto restore = qScopeGuard([] { zelta::SendStop::setHeldAfter(zelta::SendStop::kHeldMs); });
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort port;
        port.setPort(pty.slavePath());
        port.Open();
        const Playlist p = sample();
        const QByteArray stream = bytes(zelta::encode_stream(p));
        const std::vector<int> starts = record_offsets(p);
        zelta::SendStop stop;
        const zelta::SendResult r = zelta::send_playlist(port, p, [&](int index, int) {
            if (index != at)
                return;
            if (held) {
                pty.write("\x13");
                QVERIFY(pty.waitOutputStopped(true));
            }
            stop.request();
        }, &stop);
        QCOMPARE(r.count, p.count());
        QVERIFY(port.Connected());
        pty.write("\x11");
        const QByteArray got = pty.read(0, 200);
        if (held) {
            QCOMPARE(r.sent, at);
            QVERIFY(r.end == zelta::SendEnd::Cut);
            QCOMPARE(got, stream.left(starts[size_t(at)]));
        } else {
            const int upto = at + 1 < p.count() ? starts[size_t(at) + 1] : int(stream.size()) - 1;
            QCOMPARE(r.sent, at + 1);
            QVERIFY(r.end == (at + 1 < p.count() ? zelta::SendEnd::Stopped : zelta::SendEnd::Complete));
            QCOMPARE(got, stream.left(upto) + '\x1a');
        }
        QVERIFY(!port.progressHook()); // given back as it was
        // The next send is whole.
        QVERIFY(zelta::send_playlist(port, p).end == zelta::SendEnd::Complete);
        QCOMPARE(pty.read(int(stream.size())), stream);
    }

    // Stop while the line is held with bytes already queued for it (the
    // reader takes nothing): those are dropped, so that the display gets
    // only what had left the port, not whatever was queued once it reads
    // on.
    void stop_on_a_held_line_drops_the_queued_bytes()
    {
        zelta::SendStop::setHeldAfter(100);
        const auto restore = qScopeGuard([] { zelta::SendStop::setHeldAfter(zelta::SendStop::kHeldMs); });
        PtyPair pty;
        QVERIFY(pty.ok());
        ComPort port;
        port.setPort(pty.slavePath());
        port.Open();
        Playlist p;
        p.append(make_entry(0, std::string(4 << 20, 'x'))); // more than the terminal layer queues
        const QByteArray stream = bytes(zelta::encode_stream(p));
        zelta::SendStop stop;
        const zelta::SendResult r = zelta::send_playlist(port, p, [&](int, int) { stop.request(); }, &stop);
        QVERIFY(r.end == zelta::SendEnd::Cut);
        QCOMPARE(r.sent, 0);
        const QByteArray got = pty.read(0, 300);
        // What the reader's side had taken in before the cut (its line
        // buffer, 4 KiB); the 8 KiB queued behind it for the reader are gone.
        QVERIFY2(got.size() <= 6 * 1024, qPrintable(QString::number(got.size())));
        QCOMPARE(got, stream.left(got.size()));
    }

    // The time left at the line's 120 characters a second: 2,400 bytes
    // take 20 s. Once the display has held the line for a while, at the
    // rate measured since the start: 240 bytes in 3 s, 80 a second.
    void send_estimate()
    {
        Playlist p;
        p.append(make_entry(0, std::string(228, 'a')));  // 5 + 6 + 228 + 1: the next starts at 240
        p.append(make_entry(0, std::string(2152, 'b'))); // ... + 6 + 2152 + 1, then the end byte
        QCOMPARE(zelta::stream_size(p), size_t(2400));
        zelta::SendEstimate estimate(p);
        QCOMPARE(estimate.count(), 2);
        QCOMPARE(estimate.secondsLeft(), 20);
        estimate.entry(0);
        QCOMPARE(estimate.secondsLeft(), 20);
        estimate.entry(1);
        QCOMPARE(estimate.done(), 1);
        QCOMPARE(estimate.secondsLeft(), 18);
        QTest::qSleep(3000);
        // 480 bytes out (no more than the measured rate can have carried),
        // 1,920 to go at 80 a second: 24 s; at the line's rate it would be 16.
        const int held = estimate.secondsLeft();
        QVERIFY2(held >= 24 && held <= 27, qPrintable(QString::number(held)));
        estimate.finish();
        QCOMPARE(estimate.secondsLeft(), 0);
        QCOMPARE(estimate.done(), 2);
    }

    void port_list_sorted_without_case()
    {
        const QStringList ports = zelta::EnumComPorts();
        QStringList sorted = ports;
        sorted.sort(Qt::CaseInsensitive);
        QCOMPARE(ports, sorted);
        for (const QString& name : ports)
            QVERIFY2(!name.contains('/'), qPrintable(name));
    }

    // A tree laid out as /sys/class/tty.
    void port_list_from_sysfs()
    {
        QTemporaryDir sys;
        QDir root(sys.path());
        QVERIFY(root.mkpath("class/tty") && root.mkpath("drivers/serial8250") && root.mkpath("drivers/ftdi_sio"));
        const auto device = [&](const QString& tty, const QString& parent, const QString& driver) {
            QVERIFY(root.mkpath("devices/" + parent) && root.mkpath("class/tty/" + tty));
            QVERIFY(QFile::link(root.filePath("devices/" + parent), root.filePath("class/tty/" + tty + "/device")));
            if (!driver.isEmpty())
                QVERIFY(QFile::link(root.filePath("drivers/" + driver), root.filePath("devices/" + parent + "/driver")));
        };
        device("ttyS0", "uart0", "serial8250");
        device("ttyS1", "uart1", "serial8250");
        device("ttyUSB0", "usb", "ftdi_sio");
        device("ttyACM0", "acm", "");
        for (const char* tty : {"tty0", "console", "ptmx", "rfcomm0", "tnt0", "ttyGS0"})
            QVERIFY(root.mkpath(QString("class/tty/") + tty));

        QStringList asked;
        const QStringList ports = zelta::serial_ports_in(root.filePath("class/tty"), [&](const QString& name) {
            asked << name;
            return name == "ttyS0";
        });
        QCOMPARE(ports, (QStringList{"rfcomm0", "tnt0", "ttyACM0", "ttyGS0", "ttyS0", "ttyUSB0"}));
        asked.sort();
        QCOMPARE(asked, (QStringList{"ttyS0", "ttyS1"}));
    }
};

QTEST_GUILESS_MAIN(TestSender)
#include "test_sender.moc"
