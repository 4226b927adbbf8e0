#pragma once
#include <QStringList>

namespace zelta {

// The machine's serial ports by device name (ttyS0, ttyUSB0, ...), as
// ComPort::setPort takes them, sorted ascending without regard to case.
QStringList EnumComPorts();

} // namespace zelta
