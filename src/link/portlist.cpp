#include "link/portlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zelta {
namespace {

// Whether a UART answers for /dev/<name>, as far as this user may ask.
bool uart_present(const QString& name)
{
    const QByteArray path = QFile::encodeName(QStringLiteral("/dev/") + name);
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    serial_struct info{};
    const bool present = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return present;
}

} // namespace

// Read from sysfs directly: asking udev for every tty and its properties
// took 20 ms, the biggest part of the window's start-up.
QStringList EnumComPorts() { return serial_ports_in(QStringLiteral("/sys/class/tty"), uart_present); }

QStringList serial_ports_in(const QString& class_tty, const std::function<bool(const QString& name)>& uart_present)
{
    QStringList names;
    const QDir dir(class_tty);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString device = dir.filePath(name + QStringLiteral("/device"));
        if (QFileInfo::exists(device)) {
            const QFileInfo driver(QFileInfo(device + QStringLiteral("/driver")).symLinkTarget());
            if (driver.fileName() == QLatin1String("serial8250") && !uart_present(name))
                continue;
        } else if (!name.startsWith(QLatin1String("rfcomm")) && !name.startsWith(QLatin1String("tnt"))
                   && !name.startsWith(QLatin1String("ttyGS"))) {
            continue;
        }
        names.append(name);
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

} // namespace zelta
