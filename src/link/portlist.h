#pragma once
#include <QString>
#include <QStringList>

#include <functional>

namespace zelta {

// The machine's serial ports by device name (ttyS0, ttyUSB0, ...), as
// ComPort::setPort takes them, sorted ascending without regard to case.
// root is the folder that holds sys/ and dev/: "/" but in tests.
QStringList EnumComPorts(const QString& root = QStringLiteral("/"));

// The same from a folder laid out as /sys/class/tty: the ttys with a
// parent device, besides UARTs that are not there, and the serial ports
// that have no parent (Bluetooth rfcomm, virtual null modems tnt, USB
// gadgets ttyGS). The 8250 driver registers a fixed number of ports, there
// or not: on old kernels its ports hang on the driver serial8250, since
// 6.5 every serial-core port on the serial-base bus (driver "port"). Their
// UART type comes from the tty's sysfs "type" (the number TIOCGSERIAL
// gives, 0 for none), or where that cannot be read from uart_present.
QStringList serial_ports_in(const QString& class_tty, const std::function<bool(const QString& name)>& uart_present);

// What udev knows of a port (from its database, as udevadm info shows it):
// the adapter's maker and model, and its stable name under
// /dev/serial/by-id. Empty where udev knows nothing (built-in ports, no
// udev). Texts that come from the device are cleaned of control
// characters and cut to a sane length: an adapter names itself.
struct PortInfo {
    QString vendor;
    QString model;
    QString by_id; // the link's name, without the folder
};
PortInfo port_info(const QString& name, const QString& root = QStringLiteral("/"));

// The chooser's words for a port: "ttyUSB0 \u2013 FTDI FT232R USB UART",
// or with the by-id name where udev names no model, or the name alone.
QString port_label(const QString& name, const PortInfo& info);

} // namespace zelta
