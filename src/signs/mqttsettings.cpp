/*
 * Loads, stores and judges the settings of the MQTT bridge, and derives from them what a
 * connection needs: the broker's address, a client id and the password. Reading checks the form of
 * the file and its keys but not the values, so check_mqtt_settings() has to follow before the
 * settings are used; it relies on the URL and prefix checks here. The password takes a way of its
 * own, from a separate file whose owner and mode are tested first. Settings that will not do are
 * reported by throwing EMqttSettings.
 */
#include "signs/mqttsettings.h"

#include "signs/recordfile.h"
#include "signs/signid.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelta {

namespace {

// Used for both reading and writing, so that a written file is accepted again.
constexpr const char* kKind = "mqtt";

constexpr const char* kContext = "zelta::MqttSettings";

std::string shown(const QByteArray& path) { return path.toStdString(); }

std::string at_line(const QByteArray& path, int line)
{
    return message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "%1, line %2: "), {shown(path), std::to_string(line)});
}

std::string not_a_url(const std::string& given)
{
    return message_text(kContext,
                        QT_TRANSLATE_NOOP("zelta::MqttSettings", "\"%1\" is no broker URL: give mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"),
                        {given});
}

} // namespace

// For a host "pi", the scheme mqtts without a port gives port 8883 with TLS, and mqtt with ":1884"
// gives port 1884 without.
BrokerAddress parse_broker_url(const QString& url)
{
    // Strict mode refuses a malformed URL where Qt's tolerant mode would mend it. A port above
    // 65535 makes the URL invalid too, so it ends here.
    const QUrl u(url, QUrl::StrictMode);
    const std::string given = url.toStdString();
    if (!u.isValid() || u.host().isEmpty())
        throw EMqttSettings(not_a_url(given));
    BrokerAddress a;
    if (u.scheme() == QLatin1String("mqtts")) {
        a.tls = true;
        a.port = 8883;
    } else if (u.scheme() != QLatin1String("mqtt")) {
        throw EMqttSettings(not_a_url(given));
    }
    // The message does not quote the URL, so the password in it is not repeated.
    if (!u.userInfo().isEmpty())
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "the broker URL holds a user or password: give the user and the password file apart")));
    if ((!u.path().isEmpty() && u.path() != QLatin1String("/")) || u.hasQuery() || u.hasFragment())
        throw EMqttSettings(not_a_url(given));
    // QUrl gives -1 when the URL names no port, so 0 means that a zero was written out. At -1 the
    // scheme's default set above stays.
    if (u.port() == 0)
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "the broker's port must be 1 to 65535")));
    if (u.port() > 0)
        a.port = u.port();
    // Fully encoded, a host name with letters outside ASCII comes out in its ASCII (punycode)
    // form, which a name lookup can take.
    a.host = u.host(QUrl::FullyEncoded).toStdString();
    return a;
}

// The reason is worded as the end of a sentence: check_mqtt_settings() puts it after "cannot be
// used: ".
std::string topic_prefix_problem(const QString& prefix)
{
    if (prefix.isEmpty())
        return message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "it is empty"));
    // A slash at either end would leave an empty level in the topics built from the prefix.
    if (prefix.startsWith(QLatin1Char('/')) || prefix.endsWith(QLatin1Char('/')))
        return message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "it begins or ends with \"/\""));
    for (const QChar c : prefix) {
        if (c == QLatin1Char('+') || c == QLatin1Char('#'))
            return message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "it holds MQTT's wildcard \"%1\""), {std::string(1, char(c.unicode()))});
        // QString keeps characters beyond U+FFFF as surrogate pairs, so an emoji is refused here
        // as well.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.isSurrogate())
            return message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "it holds a control character"));
    }
    // Counts UTF-8 bytes, not characters: 600 two-byte letters make 1200 and are too long.
    if (prefix.toUtf8().size() > 1000)
        return message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "it is too long"));
    return {};
}

QByteArray mqtt_settings_path(SignPlace place) { return config_folder(place) + "/mqtt.ini"; }

MqttSettings read_mqtt_settings(SignPlace place)
{
    const QByteArray path = mqtt_settings_path(place);
    MqttSettings s;
    const auto content = read_record_file(path);
    if (!content)
        return s;
    // Nothing is taken from a file with a problem in it; the first one is reported.
    if (!content->problems.empty())
        throw EMqttSettings(at_line(path, content->problems.front().line) + content->problems.front().text);
    for (const Record& r : content->records) {
        if (r.kind != kKind)
            throw EMqttSettings(at_line(path, r.line) + message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "unknown record [%1]"), {r.kind}));
        // A field replaces the default even when its value is empty, which is how an empty
        // discovery_prefix gets in.
        for (const RecordField& f : r.fields) {
            const QString v = QString::fromStdString(f.value);
            const std::string at = at_line(path, f.line);
            if (f.key == "broker")
                s.broker = v;
            else if (f.key == "user")
                s.user = v;
            else if (f.key == "password_file")
                s.password_file = QByteArray::fromStdString(f.value);
            else if (f.key == "ca_file")
                s.ca_file = QByteArray::fromStdString(f.value);
            else if (f.key == "prefix")
                s.prefix = v;
            else if (f.key == "discovery_prefix")
                s.discovery_prefix = v;
            else if (f.key == "client_id")
                s.client_id = v;
            else if (f.key == "password")
                throw EMqttSettings(at + message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "a password is not kept in this file, where it would be read in the clear: put it in a file only you can read and give password_file")));
            else
                throw EMqttSettings(at + message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "unknown key \"%1\""), {f.key}));
        }
    }
    return s;
}

void write_mqtt_settings(SignPlace place, const MqttSettings& s)
{
    const QByteArray path = mqtt_settings_path(place);
    // Held from reading the old file to writing the new one, so that another writer taking the
    // same lock cannot change the file in between.
    const FileLock lock = lock_record_file(path);
    std::vector<std::string> head;
    // The old file's head is carried over; its records are replaced by the one made below.
    if (const auto old = read_record_file(path))
        head = old->head;
    Record r;
    r.kind = kKind;
    r.set("broker", s.broker.toStdString());
    // Leaves out an empty value, for keys whose default is empty anyway and which read back the
    // same.
    const auto put = [&](const char* key, const std::string& value) {
        if (!value.empty())
            r.set(key, value);
    };
    put("user", s.user.toStdString());
    put("password_file", s.password_file.toStdString());
    put("ca_file", s.ca_file.toStdString());
    // The two prefixes are written even when empty: left out, they would read back as their
    // defaults "zelta" and "homeassistant".
    r.set("prefix", s.prefix.toStdString());
    r.set("discovery_prefix", s.discovery_prefix.toStdString());
    put("client_id", s.client_id.toStdString());
    write_record_file(path, head, {r});
}

QString mqtt_client_id_of(const QByteArray& machine, const QString& host, const QString& user, SignPlace place,
                          const QString& prefix)
{
    const bool system = place == SignPlace::Machine;
    const QString who = system ? QStringLiteral("system") : user;
    // The readable parts are cut and folded (two host names may read the
    // same as slugs): the hash of the whole keeps them apart.
    const auto part = [](const QString& s, int most) {
        // The cut can fall right behind a hyphen: "living-room-display-pi" cut to 20 is
        // "living-room-display-", and the loop takes the last hyphen off. With these limits the id
        // has at most 5+1+20+1+16+1+8 = 52 characters.
        QString slug = sign_slug(s).left(most);
        while (slug.endsWith(QLatin1Char('-')))
            slug.chop(1);
        return slug;
    };
    // The newlines keep the parts from running together, so host "ab" with user "c" differs from
    // "a" with "bc". The \x01 tells the machine's bridge from a user who is named "system". Any
    // change to the parts or their order gives every bridge a new id, and the broker would no
    // longer find the session kept under the old one.
    const QByteArray whole = machine.trimmed() + '\n' + host.toUtf8() + '\n' + (system ? QByteArray("\x01system") : user.toUtf8())
                             + '\n' + prefix.toUtf8();
    const QByteArray hash = QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex().left(8);
    return QStringLiteral("zelta-%1-%2-%3").arg(part(host, 20), part(who, 16), QString::fromLatin1(hash));
}

QString default_mqtt_client_id(SignPlace place, const QString& prefix)
{
    // Stays empty when the file cannot be read; the id then rests on the host, the user and the
    // prefix.
    QByteArray machine;
    QFile f(QStringLiteral("/etc/machine-id"));
    if (f.open(QIODevice::ReadOnly))
        machine = f.read(64);
    QString user;
    // A user id without an account entry is used as a number, so that such a user still gets the
    // same id each time.
    if (const passwd* pw = ::getpwuid(::geteuid()))
        user = QString::fromLocal8Bit(pw->pw_name);
    else
        user = QString::number(::geteuid());
    return mqtt_client_id_of(machine, QSysInfo::machineHostName(), user, place, prefix);
}

// Looks at the values alone and opens no file: whether the password file and the CA file can be
// read is for the caller to try.
void check_mqtt_settings(const MqttSettings& s)
{
    if (s.broker.isEmpty())
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "no broker: give --broker URL or set it with 'zeltactl mqtt configure'")));
    // Called for its exception; the address is not needed here.
    parse_broker_url(s.broker);
    if (const std::string p = topic_prefix_problem(s.prefix); !p.empty())
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "the prefix \"%1\" cannot be used: %2"), {s.prefix.toStdString(), p}));
    // An empty discovery prefix is allowed, unlike an empty prefix.
    if (!s.discovery_prefix.isEmpty())
        if (const std::string p = topic_prefix_problem(s.discovery_prefix); !p.empty())
            throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "the discovery prefix \"%1\" cannot be used: %2"), {s.discovery_prefix.toStdString(), p}));
    // MQTT 3.1.1 does not let a client send a password without a user name. A user without a
    // password file is accepted.
    if (!s.password_file.isEmpty() && s.user.isEmpty())
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "a password file needs a user name")));
    // An empty id passes; default_mqtt_client_id() is there for that case.
    if (s.client_id.toUtf8().size() > 200)
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "the client id is too long")));
}

std::string read_password_file(const QByteArray& path)
{
    // With O_NOFOLLOW a symbolic link as the last part of the path fails to open. O_NONBLOCK keeps
    // a FIFO from blocking the open, so that the test for a regular file can refuse it.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "Unable to read the password file %1: %2"), {shown(path), system_reason(errno)}));
    struct stat st {};
    // The tests ask the open descriptor, not the path, so the file that is tested is the one that
    // is read, even if the path is given to another file meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "The password file %1 is not a regular file"), {shown(path)}));
    }
    char mode[8];
    // For the messages, as four octal digits such as 0640.
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    // Compared with the effective user, so root too is refused a file that belongs to someone
    // else.
    if (st.st_uid != ::geteuid()) {
        ::close(fd);
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "The password file %1 belongs to another user (mode %2): it must be yours, readable by you alone"), {shown(path), mode}));
    }
    // Any right for group or others refuses the file: 0640 & 077 leaves 040, while 0600 leaves 0.
    if (st.st_mode & 077) {
        ::close(fd);
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "The password file %1 has mode %2: others can reach it; make it readable by you alone (chmod 600)"), {shown(path), mode}));
    }
    std::string bytes;
    char buf[1024];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A signal interrupted the read before any data came: try again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Kept first, because close() may change errno.
            const int e = errno;
            ::close(fd);
            throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "Unable to read the password file %1: %2"), {shown(path), system_reason(e)}));
        }
        if (n == 0)
            break;
        bytes.append(buf, size_t(n));
        // The limit is for the whole file, not the first line, and is tested after each block, so
        // at most 4096 + 1024 bytes are ever held.
        if (bytes.size() > 4096) {
            ::close(fd);
            throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "The password file %1 is too large for a password"), {shown(path)}));
        }
    }
    ::close(fd);
    // Keeps the first line without its line end, also one ending in CR LF: "secret\r\nnote" gives
    // "secret". Blanks are kept as part of the password.
    if (const auto end = bytes.find('\n'); end != std::string::npos)
        bytes.resize(end);
    if (!bytes.empty() && bytes.back() == '\r')
        bytes.pop_back();
    // Also reached when the first line is empty and later lines are not.
    if (bytes.empty())
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::MqttSettings", "The password file %1 holds no password"), {shown(path)}));
    return bytes;
}

} // namespace zelta
