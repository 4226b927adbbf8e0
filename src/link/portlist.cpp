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

// Whether a UART answers for <dev>/<name>, as far as this user may ask.
bool uart_present(const QString& dev, const QString& name)
{
    const QByteArray path = QFile::encodeName(dev + QLatin1Char('/') + name);
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    serial_struct info{};
    const bool present = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return present;
}

// The tty's UART type as sysfs tells it; -1 where it cannot be read.
int sysfs_uart_type(const QString& tty_dir)
{
    QFile f(tty_dir + QStringLiteral("/type"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const int type = f.read(32).trimmed().toInt(&ok);
    return ok ? type : -1;
}

QString link_name(const QString& path) { return QFileInfo(QFileInfo(path).symLinkTarget()).fileName(); }

} // namespace

// Read from sysfs directly: asking udev for every tty and its properties
// took 20 ms, the biggest part of the window's start-up.
QStringList EnumComPorts(const QString& root)
{
    const QDir top(root);
    const QString dev = top.filePath(QStringLiteral("dev"));
    return serial_ports_in(top.filePath(QStringLiteral("sys/class/tty")),
                           [dev](const QString& name) { return uart_present(dev, name); });
}

QStringList serial_ports_in(const QString& class_tty, const std::function<bool(const QString& name)>& uart_present)
{
    QStringList names;
    const QDir dir(class_tty);
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString device = dir.filePath(name + QStringLiteral("/device"));
        if (QFileInfo::exists(device)) {
            const QString driver = link_name(device + QStringLiteral("/driver"));
            const bool fixed_ports = driver == QLatin1String("serial8250") || driver == QLatin1String("port")
                || link_name(device + QStringLiteral("/subsystem")) == QLatin1String("serial-base");
            if (fixed_ports) {
                const int type = sysfs_uart_type(dir.filePath(name));
                if (type == 0 || (type < 0 && !uart_present(name)))
                    continue;
            }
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
