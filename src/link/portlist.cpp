#include "link/portlist.h"

#include <QSerialPortInfo>

namespace zelta {

QStringList EnumComPorts()
{
    QStringList names;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports)
        names.append(port.portName());
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace zelta
