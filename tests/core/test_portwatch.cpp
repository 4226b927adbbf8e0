// The udev monitor's own reading of events: messages in udev's format are
// sent to the monitor's netlink group in a network namespace of the test's
// own (no other program hears them), and only a tty that comes or goes
// makes the watch say that the ports changed.
#include "link/portwatch.h"

#include <QSignalSpy>
#include <QTest>

#include <arpa/inet.h>
#include <cstring>
#include <linux/netlink.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// MurmurHash2, seed 0: the hash that udev puts in its messages' headers
// for the monitors' socket filters.
uint32_t murmur2(const QByteArray& key)
{
    const uint32_t m = 0x5bd1e995;
    const int r = 24;
    auto len = uint32_t(key.size());
    uint32_t h = 0 ^ len;
    const auto* data = reinterpret_cast<const unsigned char*>(key.constData());
    while (len >= 4) {
        uint32_t k;
        std::memcpy(&k, data, 4);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        len -= 4;
    }
    switch (len) {
    case 3: h ^= uint32_t(data[2]) << 16; [[fallthrough]];
    case 2: h ^= uint32_t(data[1]) << 8; [[fallthrough]];
    case 1: h ^= data[0]; h *= m;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

// An event as udev sends it to its monitors (group 2).
bool send_udev_event(const char* action, const char* subsystem, const char* devpath)
{
    static int seqnum = 1000;
    QByteArray properties;
    for (const QByteArray& p : {"ACTION=" + QByteArray(action), "DEVPATH=" + QByteArray(devpath),
                                "SUBSYSTEM=" + QByteArray(subsystem), "SEQNUM=" + QByteArray::number(++seqnum)})
        properties += p + '\0';
    struct Header {
        char prefix[8];
        uint32_t magic, header_size, properties_off, properties_len;
        uint32_t subsystem_hash, devtype_hash, tag_bloom_hi, tag_bloom_lo;
    } header{};
    std::memcpy(header.prefix, "libudev", 8);
    header.magic = htonl(0xfeedcafe);
    header.header_size = sizeof header;
    header.properties_off = sizeof header;
    header.properties_len = uint32_t(properties.size());
    header.subsystem_hash = htonl(murmur2(subsystem));
    QByteArray message(reinterpret_cast<const char*>(&header), sizeof header);
    message += properties;

    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (fd < 0)
        return false;
    sockaddr_nl to{};
    to.nl_family = AF_NETLINK;
    to.nl_groups = 2;
    const bool sent = ::sendto(fd, message.constData(), size_t(message.size()), 0,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to) == message.size();
    ::close(fd);
    return sent;
}

} // namespace

class TestPortWatch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNET) != 0)
            QSKIP("a network namespace of its own needs root");
    }

    void events_data()
    {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QByteArray>("subsystem");
        QTest::addColumn<bool>("changed");
        QTest::newRow("a port comes") << QByteArray("add") << QByteArray("tty") << true;
        QTest::newRow("a port goes") << QByteArray("remove") << QByteArray("tty") << true;
        QTest::newRow("a port changes") << QByteArray("change") << QByteArray("tty") << false;
        QTest::newRow("a disk goes") << QByteArray("remove") << QByteArray("block") << false;
    }
    void events()
    {
        QFETCH(QByteArray, action);
        QFETCH(QByteArray, subsystem);
        QFETCH(bool, changed);
        zelta::PortWatch watch;
        QVERIFY(watch.active());
        QSignalSpy spy(&watch, &zelta::PortWatch::changed);
        // A burst, as an adapter brings: told once.
        for (int i = 0; i < 3; ++i)
            QVERIFY(send_udev_event(action, subsystem, "/devices/pci0000:00/usb1/1-1/ttyUSB0/tty/ttyUSB0"));
        if (changed) {
            QTRY_COMPARE(spy.count(), 1);
            QTest::qWait(400);
            QCOMPARE(spy.count(), 1);
        } else {
            QTest::qWait(600);
            QCOMPARE(spy.count(), 0);
        }
    }
};

QTEST_GUILESS_MAIN(TestPortWatch)
#include "test_portwatch.moc"
