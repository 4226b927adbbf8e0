#pragma once
#include <QString>
#include <QStringList>

#include <functional>

namespace zelta {

// The machine's serial ports by device name (ttyS0, ttyUSB0, ...), as
// ComPort::setPort takes them, sorted ascending without regard to case.
QStringList EnumComPorts();

// The same from a folder laid out as /sys/class/tty: the ttys with a
// parent device, besides those of the 8250 driver for which uart_present
// says no (it registers a fixed number of ports, there or not), and the
// serial ports that have no parent (Bluetooth rfcomm, virtual null modems
// tnt, USB gadgets ttyGS).
QStringList serial_ports_in(const QString& class_tty, const std::function<bool(const QString& name)>& uart_present);

} // namespace zelta
