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

} // namespace zelta
