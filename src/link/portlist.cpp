/*
 * Lists the serial ports from sysfs and describes a single one from udev's files. EnumComPorts
 * gives serial_ports_in the real folders and a probe that opens the device, which is asked only
 * where sysfs does not settle whether a UART is there. port_info takes one name from such a list,
 * and port_label makes the line to show from its result. Nothing is kept between calls: each one
 * reads the files again.
 */
#include "link/portlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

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
    // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the port from
    // becoming the process's controlling terminal.
    const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // A port this user may not open counts as not present.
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
    // The number ends in a newline, which trimmed() takes off. An empty file or other text leaves
    // ok false and gives -1, so the caller probes instead.
    const int type = f.read(32).trimmed().toInt(&ok);
    return ok ? type : -1;
}

// The last part of the link's target: a driver link to .../drivers/ftdi_sio gives ftdi_sio. Empty
// when path is no link, which then matches no driver name.
QString link_name(const QString& path) { return QFileInfo(QFileInfo(path).symLinkTarget()).fileName(); }

constexpr int kMaxInfoChars = 64;
constexpr int kMaxLinkChars = 128;

// Format characters go as well, since they can be invisible or turn the direction of text. The cut
// comes last, so the limit counts the text as it is shown.
QString one_line(QString text, int max_chars)
{
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u' ';
    return text.simplified().left(max_chars);
}

// udev's "\x20"-style escapes undone; then no control characters, one line.
QString udev_text(const QByteArray& value, bool encoded)
{
    QByteArray bytes;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // An escape takes four bytes, hence i + 3 must still be inside. For \x20 the digits give
        // 32, a space; i moves on by 3 and the loop adds the fourth. A broken escape is kept as it
        // stands.
        if (encoded && value[i] == '\\' && i + 3 < value.size() && value[i + 1] == 'x') {
            bool ok = false;
            const int c = value.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                bytes += char(c);
                i += 3;
                continue;
            }
        }
        bytes += value[i];
    }
    // Decoded only once all bytes are together, because one letter may come as several escapes:
    // \xc3\xa4 is a single character.
    QString text = QString::fromUtf8(bytes);
    if (!encoded)
        text.replace(u'_', u' ');
    return one_line(text, kMaxInfoChars);
}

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
                // Type 0 is left out and a positive type is kept, both without opening the device;
                // only -1 leads to the probe.
                if (type == 0 || (type < 0 && !uart_present(name)))
                    continue;
            }
        } else if (!name.startsWith(QLatin1String("rfcomm")) && !name.startsWith(QLatin1String("tnt"))
                   && !name.startsWith(QLatin1String("ttyGS"))) {
            continue;
        }
        names.append(name);
    }
    // Compares character by character, so ttyS10 comes before ttyS2.
    names.sort(Qt::CaseInsensitive);
    return names;
}

PortInfo port_info(const QString& name, const QString& root)
{
    PortInfo info;
    // The name becomes part of a path below, so anything that could lead out of the folder, a full
    // path included, gives an empty result.
    if (name.isEmpty() || name.contains(u'/') || name.startsWith(u'.'))
        return info;
    const QDir top(root);
    // The tty's device number names its entry in udev's database.
    QFile dev(top.filePath(QStringLiteral("sys/class/tty/") + name + QStringLiteral("/dev")));
    if (dev.open(QIODevice::ReadOnly)) {
        // With 188:0 in the file, the entry read is run/udev/data/c188:0.
        const QByteArray number = dev.read(32).trimmed();
        QFile data(top.filePath(QStringLiteral("run/udev/data/c") + QString::fromLatin1(number)));
        if (!number.contains('/') && data.open(QIODevice::ReadOnly)) {
            QHash<QByteArray, QByteArray> env;
            for (const QByteArray& line : data.read(64 * 1024).split('\n'))
                if (line.startsWith("E:")) {
                    // In E:ID_MODEL=X the first = is at 10, so the key is the 8 characters from 2
                    // on. Further = signs stay in the value, and eq > 2 leaves out lines with no
                    // key or no = at all.
                    const qsizetype eq = line.indexOf('=');
                    if (eq > 2)
                        env.insert(line.mid(2, eq - 2), line.mid(eq + 1));
                }
            // The _ENC value is preferred because it keeps the spaces and signs that the plain one
            // has replaced.
            auto pick = [&env](const char* key) {
                const QByteArray enc = env.value(QByteArray(key) + "_ENC");
                return enc.isEmpty() ? udev_text(env.value(key), false) : udev_text(enc, true);
            };
            info.vendor = pick("ID_VENDOR");
            info.model = pick("ID_MODEL");
        }
    }
    // The stable names: links in /dev/serial/by-id to this tty.
    const QDir by_id(top.filePath(QStringLiteral("dev/serial/by-id")));
    // System is needed because the links lead to device nodes, which Files alone does not list.
    // Sorting by name makes the choice steady when several links lead to the same tty.
    for (const QFileInfo& link : by_id.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (link.isSymLink() && QFileInfo(link.symLinkTarget()).fileName() == name) {
            info.by_id = one_line(link.fileName(), kMaxLinkChars);
            break;
        }
    }
    return info;
}

QString port_label(const QString& name, const PortInfo& info)
{
    QString about = info.model;
    // The maker goes in front unless the model already begins with it: FTDI and FT232R give "FTDI
    // FT232R", while a model "FTDI Cable" stays as it is.
    if (!info.vendor.isEmpty() && !about.startsWith(info.vendor, Qt::CaseInsensitive))
        about = about.isEmpty() ? info.vendor : info.vendor + u' ' + about;
    if (about.isEmpty())
        about = info.by_id;
    return about.isEmpty() ? name : name + QStringLiteral(" \u2013 ") + about;
}

} // namespace zelta
