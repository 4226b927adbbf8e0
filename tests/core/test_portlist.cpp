// The port list from fake sysfs trees as each kernel lays them out.
#include "link/portlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One tty of a fake tree: its device (a folder under devices/, empty for
// none), the device's driver and bus, and the UART type sysfs shows (-1:
// no "type" file).
struct Tty {
    // Becomes the folder name under class/tty, and is the name expected back in the port list.
    QString name;
    // Several ttys may give the same path; they then share one device folder and its links, as
    // ttyS0 and ttyS1 do under platform/serial8250.
    QString device;
    // When empty, lay_out makes neither the driver link nor the subsystem link, so bus is then
    // ignored.
    QString driver;
    QString bus;
    // Zero is not the same as -1: 0 writes a type file that says there is no UART, while -1 leaves
    // the question to the TIOCGSERIAL callback.
    int type = -1;
};

} // namespace

// Lets QTest::addColumn and QFETCH carry the list in a test table. It has to stand at global
// scope, after Tty is complete.
Q_DECLARE_METATYPE(QList<Tty>)

class TestPortList : public QObject {
    Q_OBJECT

    // Lays out <root>/sys/class/tty with its devices, drivers and buses.
    static bool lay_out(const QDir& root, const QList<Tty>& ttys)
    {
        // The temporary folder's path is absolute, so the link targets built from this are
        // absolute too and resolve from any depth of the tree.
        const QDir sys(root.filePath("sys"));
        for (const Tty& t : ttys) {
            const QString tty = "class/tty/" + t.name;
            if (!root.mkpath("sys/" + tty))
                return false;
            // Written before the device is looked at, so that a tty without a device can still
            // show a type, as the "device missing" row needs.
            if (t.type >= 0) {
                QFile f(sys.filePath(tty + "/type"));
                if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray::number(t.type) + '\n') < 0)
                    return false;
            }
            if (t.device.isEmpty())
                continue;
            const QString device = "devices/" + t.device;
            if (!root.mkpath("sys/" + device)
                || !QFile::link(sys.filePath(device), sys.filePath(tty + "/device")))
                return false;
            // QFile::link fails when the link name already exists. In the "old kernel" row ttyS0
            // makes the links of platform/serial8250, and ttyS1 must skip them or the whole layout
            // would fail. The driver and bus of the first tty on a device therefore count for all
            // that share it.
            if (!t.driver.isEmpty() && !QFileInfo(sys.filePath(device + "/driver")).isSymLink()) { // shared by ttys
                const QString driver = "bus/" + t.bus + "/drivers/" + t.driver;
                // Making the driver folder also makes its parent bus/<bus>, which is why the
                // subsystem link can point there without a mkpath of its own.
                if (!root.mkpath("sys/" + driver) || !QFile::link(sys.filePath(driver), sys.filePath(device + "/driver"))
                    || !QFile::link(sys.filePath("bus/" + t.bus), sys.filePath(device + "/subsystem")))
                    return false;
            }
        }
        return true;
    }

private slots:
    void listing_data()
    {
        QTest::addColumn<QList<Tty>>("ttys");
        QTest::addColumn<QStringList>("uarts"); // where TIOCGSERIAL finds a UART
        // In the exact order the function must return.
        QTest::addColumn<QStringList>("listed");
        // In sorted order. An empty list means that sysfs alone must settle every tty of the row.
        QTest::addColumn<QStringList>("asked"); // TIOCGSERIAL asked of

        // None of these has a device, yet three are expected in the list: a missing device alone
        // does not rule a tty out, its name counts as well.
        const QList<Tty> virtual_ttys = {{"tty0"}, {"console"}, {"ptmx"}, {"rfcomm0"}, {"tnt0"}, {"ttyGS0"}};
        QTest::newRow("ttys without a device") << virtual_ttys << QStringList{}
                                               << QStringList{"rfcomm0", "tnt0", "ttyGS0"} << QStringList{};

        // Before 6.5: the ports hang on the platform driver serial8250.
        QTest::newRow("old kernel")
            << QList<Tty>{{"ttyS0", "platform/serial8250", "serial8250", "platform", 4},
                          {"ttyS1", "platform/serial8250", "serial8250", "platform", 0},
                          {"ttyS2", "pnp0/00:05", "serial", "pnp", 4}}
            << QStringList{} << QStringList{"ttyS0", "ttyS2"} << QStringList{};
        // No type is given, so both stay at -1 and both must be asked; only ttyS1 gets a yes.
        QTest::newRow("old kernel, type not in sysfs")
            << QList<Tty>{{"ttyS0", "platform/serial8250", "serial8250", "platform"},
                          {"ttyS1", "platform/serial8250", "serial8250", "platform"}}
            << QStringList{"ttyS1"} << QStringList{"ttyS1"} << QStringList{"ttyS0", "ttyS1"};

        // 6.5 and later: every port on the serial-base bus, driver "port".
        QTest::newRow("serial-base with a UART")
            << QList<Tty>{{"ttyS0", "pnp0/00:00/00:00:0/00:00:0.0", "port", "serial-base", 4}}
            << QStringList{} << QStringList{"ttyS0"} << QStringList{};
        // Type 0 drops ttyS1 and ttyS31 without a question, though their driver and bus equal
        // those of ttyS0, which has type 4.
        QTest::newRow("serial-base without a UART")
            << QList<Tty>{{"ttyS0", "pnp0/00:00/00:00:0/00:00:0.0", "port", "serial-base", 4},
                          {"ttyS1", "platform/serial8250/serial8250:0/serial8250:0.1", "port", "serial-base", 0},
                          {"ttyS31", "platform/serial8250/serial8250:0/serial8250:0.31", "port", "serial-base", 0}}
            << QStringList{} << QStringList{"ttyS0"} << QStringList{};
        QTest::newRow("serial-base, type not in sysfs")
            << QList<Tty>{{"ttyS0", "platform/serial8250/serial8250:0/serial8250:0.0", "port", "serial-base"},
                          {"ttyS1", "platform/serial8250/serial8250:0/serial8250:0.1", "port", "serial-base"}}
            << QStringList{"ttyS0"} << QStringList{"ttyS0"} << QStringList{"ttyS0", "ttyS1"};
        // Type 4 and a yes from the callback would both speak for this ttyS0, but without a device
        // it is neither listed nor asked about.
        QTest::newRow("serial-base, device missing")
            << QList<Tty>{{"ttyS0", "", "", "", 4}} << QStringList{"ttyS0"} << QStringList{} << QStringList{};

        // These have no type file either, yet nothing is asked: only ports on the serial drivers
        // need the UART check. They are laid out with ttyACM0 last and expected with it first.
        QTest::newRow("USB adapters")
            << QList<Tty>{{"ttyUSB0", "usb1/1-2/1-2:1.0/ttyUSB0", "ftdi_sio", "usb-serial"},
                          {"ttyUSB1", "usb1/1-3/1-3:1.0/ttyUSB1", "pl2303", "usb-serial"},
                          {"ttyACM0", "usb1/1-4/1-4:1.0", "cdc_acm", "usb"}}
            << QStringList{} << QStringList{"ttyACM0", "ttyUSB0", "ttyUSB1"} << QStringList{};

        // ttyS10 comes before ttyS2 because names compare character by character, not by number.
        // Only ttyS3, with type 0, drops out.
        QTest::newRow("all of it, sorted without case")
            << QList<Tty>{{"ttyS10", "platform/serial8250/serial8250:0/serial8250:0.10", "port", "serial-base", 4},
                          {"ttyS2", "platform/serial8250/serial8250:0/serial8250:0.2", "port", "serial-base", 4},
                          {"ttyS3", "platform/serial8250/serial8250:0/serial8250:0.3", "port", "serial-base", 0},
                          {"ttyUSB0", "usb1/1-2/1-2:1.0/ttyUSB0", "ftdi_sio", "usb-serial"},
                          {"ttyAMA0", "amba/9000000.pl011/9000000.pl011:0/9000000.pl011:0.0", "port", "serial-base", 95},
                          {"rfcomm0"}}
            << QStringList{} << QStringList{"rfcomm0", "ttyAMA0", "ttyS10", "ttyS2", "ttyUSB0"} << QStringList{};
    }
    // Runs once for each row of listing_data, with a fresh tree each time.
    void listing()
    {
        QFETCH(QList<Tty>, ttys);
        QFETCH(QStringList, uarts);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, asked);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QDir root(tmp.path());
        QVERIFY(lay_out(root, ttys));

        QStringList were_asked;
        // Stands in for the ioctl: it notes each name before answering from the row, so needless
        // questions show up as well as wrong results.
        const QStringList got = zelta::serial_ports_in(root.filePath("sys/class/tty"), [&](const QString& name) {
            were_asked << name;
            return uarts.contains(name);
        });
        QCOMPARE(got, listed);
        // The order of the questions is left open, unlike that of the result. A name asked twice
        // would still show as a duplicate.
        were_asked.sort();
        QCOMPARE(were_asked, asked);
    }

    // Under a root folder, a tty that sysfs cannot tell about is asked
    // through its device node: a missing node or a file that is no
    // terminal has no UART.
    void root_folder()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QDir root(tmp.path());
        // ttyS0 and ttyS1 lack a type and go to their device nodes; ttyS2 and ttyUSB0 are settled
        // by sysfs.
        QVERIFY(lay_out(root, {{"ttyS0", "platform/serial8250/serial8250:0/serial8250:0.0", "port", "serial-base"},
                               {"ttyS1", "platform/serial8250/serial8250:0/serial8250:0.1", "port", "serial-base"},
                               {"ttyS2", "platform/serial8250/serial8250:0/serial8250:0.2", "port", "serial-base", 4},
                               {"ttyUSB0", "usb1/1-2/1-2:1.0/ttyUSB0", "ftdi_sio", "usb-serial"}}));
        QVERIFY(root.mkpath("dev"));
        // An ordinary empty file, which opens but refuses terminal ioctls. No node is made for
        // ttyS0, which covers the missing one.
        QFile node(root.filePath("dev/ttyS1"));
        QVERIFY(node.open(QIODevice::WriteOnly));
        // ttyS2 and ttyUSB0 have no node under dev either, so their presence shows that none was
        // needed.
        QCOMPARE(zelta::EnumComPorts(root.path()), (QStringList{"ttyS2", "ttyUSB0"}));
    }

    // What udev knows of a port, from a fake tree: its database entry (by
    // the tty's device number) and the by-id links.
    void label_data()
    {
        QTest::addColumn<QByteArray>("udev_data"); // empty: no entry
        QTest::addColumn<QString>("by_id");        // empty: no link
        QTest::addColumn<QString>("label");
        // The doubled backslashes put a literal \x20 into the entry, which the reader has to
        // decode to a space.
        const QByteArray ftdi = "I:1234\nE:ID_VENDOR=FTDI\nE:ID_VENDOR_ENC=FTDI\nE:ID_MODEL=FT232R_USB_UART\n"
                                "E:ID_MODEL_ENC=FT232R\\x20USB\\x20UART\nS:serial/by-id/x\n";
        // Also given in the first row, where the label must come from the database entry and not
        // from this name.
        const QString link = "usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
        QTest::newRow("maker and model") << ftdi << link << QString::fromUtf8("ttyUSB0 \u2013 FTDI FT232R USB UART");
        QTest::newRow("model only, no encoded form")
            << QByteArray("E:ID_MODEL=USB-Serial_Controller\n") << QString()
            << QString::fromUtf8("ttyUSB0 \u2013 USB-Serial Controller");
        QTest::newRow("model that names its maker")
            << QByteArray("E:ID_VENDOR=Prolific\nE:ID_MODEL=Prolific_PL2303\n") << QString()
            << QString::fromUtf8("ttyUSB0 \u2013 Prolific PL2303");
        QTest::newRow("by-id name only") << QByteArray() << link << QString::fromUtf8("ttyUSB0 \u2013 ") + link;
        QTest::newRow("nothing known") << QByteArray() << QString() << "ttyUSB0";
        // What a device calls itself is no markup and no second line.
        QTest::newRow("control bytes from the device")
            << QByteArray("E:ID_MODEL_ENC=Evil\\x0aLine\\x1b[31m\n") << QString()
            << QString::fromUtf8("ttyUSB0 \u2013 Evil Line [31m");
        // 500 characters must be cut to 64, not counting the port name and dash before them.
        QTest::newRow("overlong model") << QByteArray("E:ID_MODEL=" + QByteArray(500, 'M') + "\n") << QString()
                                        << QString::fromUtf8("ttyUSB0 \u2013 ") + QString(64, u'M');
    }
    void label()
    {
        QFETCH(QByteArray, udev_data);
        QFETCH(QString, by_id);
        QFETCH(QString, label);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        const QDir root(tmp.path());
        QVERIFY(lay_out(root, {{"ttyUSB0", "usb1/1-2/1-2:1.0/ttyUSB0", "ftdi_sio", "usb-serial"},
                               {"ttyUSB1", "usb1/1-3/1-3:1.0/ttyUSB1", "ftdi_sio", "usb-serial"}}));
        // Reports a short write as failure too. The parent folder must exist already, since
        // opening a file does not create it.
        auto write = [&root](const QString& path, const QByteArray& bytes) {
            QFile f(root.filePath(path));
            return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
        };
        // The device number leads to the database entry: 188:0 here belongs to c188:0 below, where
        // c stands for a character device.
        QVERIFY(write("sys/class/tty/ttyUSB0/dev", "188:0\n"));
        QVERIFY(write("sys/class/tty/ttyUSB1/dev", "188:1\n"));
        QVERIFY(root.mkpath("run/udev/data") && root.mkpath("dev/serial/by-id"));
        // With no data the file is not made at all, so the row tests a missing entry and not an
        // empty one.
        if (!udev_data.isEmpty())
            QVERIFY(write("run/udev/data/c188:0", udev_data));
        // The other adapter's entry and link must not be taken for this one.
        QVERIFY(write("run/udev/data/c188:1", "E:ID_MODEL=Other\n"));
        // The target is relative to the link's own folder and leads to dev/ttyUSB1. No such node
        // exists, so the link dangles and can be matched only by where it points.
        QVERIFY(QFile::link("../../ttyUSB1", root.filePath("dev/serial/by-id/usb-Other-if00-port0")));
        if (!by_id.isEmpty())
            QVERIFY(QFile::link("../../ttyUSB0", root.filePath("dev/serial/by-id/" + by_id)));
        const zelta::PortInfo info = zelta::port_info("ttyUSB0", root.path());
        // Checked apart from the label, which shows the link name only when the entry gives no
        // model.
        QCOMPARE(info.by_id, by_id);
        QCOMPARE(zelta::port_label("ttyUSB0", info), label);
        // A name that is a path, or none, is looked up nowhere.
        QCOMPARE(zelta::port_label("../ttyUSB0", zelta::port_info("../ttyUSB0", root.path())), QStringLiteral("../ttyUSB0"));
    }
};

QTEST_GUILESS_MAIN(TestPortList)
#include "test_portlist.moc"
