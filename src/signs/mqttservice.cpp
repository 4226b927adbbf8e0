/*
 * Turns the bridge's settings into a systemd unit, puts that unit in place or takes it away, and
 * tells from the manager's answers how the bridge stands. A unit is planned first, which tries the
 * settings and writes nothing, and the result is then handed to the install step, which talks to
 * the manager and undoes its work when refused. The system flag picks both the manager and the
 * mqtt.ini, and it also shapes the unit's text, so planning and installing need the same value.
 */
#include "signs/mqttservice.h"

#include "files/fileio.h"
#include "model/errors.h"
#include "signs/mqttsettings.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zelta {

namespace {

// Has to equal the context written out in the QT_TRANSLATE_NOOP calls below, or the lookup finds
// no translation.
constexpr const char* kContext = "zelta::MqttService";

std::string words(const char* source, std::initializer_list<std::string_view> args = {})
{
    return message_text(kContext, source, args);
}

QString unit_name()
{
    return QString::fromLatin1(kMqttUnitName);
}

// Why the settings in place's mqtt.ini cannot run the bridge; empty when
// they can. The service reads the same file, as the same user (root for
// the system's manager), so what fails here would fail there.
std::string settings_problem(bool system)
{
    const SignPlace place = system ? SignPlace::Machine : SignPlace::User;
    const QByteArray path = mqtt_settings_path(place);
    // A missing file is caught here because read_mqtt_settings() answers it with defaults, and the
    // complaint would then be about an empty broker instead of the file.
    if (!QFile::exists(QFile::decodeName(path)))
        return words(QT_TRANSLATE_NOOP("zelta::MqttService", "there is no %1: set the broker first (zeltactl mqtt configure%2 --broker URL)"),
                     {path.toStdString(), system ? " --system" : ""});
    try {
        const MqttSettings s = read_mqtt_settings(place);
        check_mqtt_settings(s);
        if (!s.password_file.isEmpty()) {
            // Only root sees what root's service would see.
            if (system && ::geteuid() != 0)
                throw EMqttSettings(words(QT_TRANSLATE_NOOP("zelta::MqttService", "the password file %1 can be checked only as root, "
                                                                                    "as whom the machine's bridge runs"),
                                          {s.password_file.toStdString()}));
            (void)read_password_file(s.password_file);
        }
        // Opened and closed again to learn whether it can be read; what it holds is not looked at.
        // With O_NONBLOCK a FIFO at this path does not keep the open waiting for a writer.
        if (!s.ca_file.isEmpty()) {
            const int fd = ::open(s.ca_file.constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                throw EMqttSettings(words(QT_TRANSLATE_NOOP("zelta::MqttService", "Unable to read the CA file %1: %2"),
                                          {s.ca_file.toStdString(), system_reason(errno)}));
            ::close(fd);
        }
    } catch (const Exception& e) {
        // The checks report by throwing; here their message becomes the returned reason, with the
        // path of mqtt.ini in front.
        return words(QT_TRANSLATE_NOOP("zelta::MqttService", "%1 cannot be used: %2"), {path.toStdString(), e.message()});
    }
    return {};
}

} // namespace

UnitFile planned_mqtt_unit(bool system, const QByteArray& program)
{
    // Comes before any text is composed, so the caller gets either a unit whose settings passed or
    // an exception.
    if (const std::string why = settings_problem(system); !why.empty())
        throw Exception(words(QT_TRANSLATE_NOOP("zelta::MqttService", "Nothing was installed: %1"), {why}));
    QByteArray text = "# Written by 'zeltactl mqtt install': run it again after moving zeltactl.\n"
                      "[Unit]\n"
                      "Description=ZELTA Control: the MQTT bridge between the broker and the signs\n"
                      "Documentation=man:zeltactl(1)\n"
                      // However often the bridge fails, it is started again.
                      "StartLimitIntervalSec=0\n";
    // The user's manager has no network-online.target: there the bridge
    // starts at once and tries its broker again and again by itself.
    if (system)
        text += "Wants=network-online.target\nAfter=network-online.target\n";
    // With Type=exec the start counts as done once the program has been executed, so a zeltactl
    // that cannot be executed already fails the restart in install_mqtt_service(). Restart=always
    // also covers a bridge that ends without an error, ten seconds later.
    text += "\n[Service]\n"
            "Type=exec\n"
            "ExecStart=" + unit_exec_start(program, system ? "mqtt --system" : "mqtt") + "\n"
            "# A broker that goes away is tried again by the bridge itself; a bridge\n"
            "# that ends (refused credentials, changed settings) is started again.\n"
            "Restart=always\n"
            "RestartSec=10\n"
            "SyslogIdentifier=zelta-control-mqtt\n";
    // These lines belong to [Service], so they have to be added before the [Install] heading.
    text += service_environment_lines(system, service_environment(system));
    text += "\n[Install]\n";
    // The target that "enable" hooks the unit to: a user's manager has no multi-user.target and
    // starts default.target instead.
    text += system ? "WantedBy=multi-user.target\n" : "WantedBy=default.target\n";
    return {kMqttUnitName, text};
}

QByteArray install_mqtt_service(const UnitFile& unit, bool system)
{
    const QByteArray path = unit_folder(system) + '/' + unit.name;
    // The old text is read before write_unit_files() replaces it; it is what the undoing below
    // puts back.
    QFile old_file(QFile::decodeName(path));
    const bool had_unit = old_file.open(QIODevice::ReadOnly);
    const QByteArray old_text = had_unit ? old_file.readAll() : QByteArray();
    old_file.close();

    write_unit_files(system, {unit});
    const char* refused = QT_TRANSLATE_NOOP("zelta::MqttService",
                                            "The service manager refused the bridge's service (systemctl %1): %2");
    try {
        // The order matters: the manager has to read the new file before it can enable and start
        // what the file says. Each step that fails throws and leads to the undoing below.
        manager_step(system, {QStringLiteral("daemon-reload")}, kContext, refused);
        manager_step(system, {QStringLiteral("enable"), unit_name()}, kContext, refused);
        // restart, not start: a bridge running already takes the new settings.
        manager_step(system, {QStringLiteral("restart"), unit_name()}, kContext, refused);
    } catch (const Exception& e) {
        // Nothing that cannot run stays behind.
        if (had_unit) {
            write_unit_files(system, {{unit.name, old_text}});
        } else {
            // Disabled and stopped while the unit file is still there, then removed.
            systemctl(system, {QStringLiteral("disable"), QStringLiteral("--now"), unit_name()});
            remove_unit_files(system, {unit.name});
        }
        // Needed on both ways of undoing, or the manager would go on with the refused unit it has
        // already read.
        systemctl(system, {QStringLiteral("daemon-reload")});
        throw Exception(had_unit ? words(QT_TRANSLATE_NOOP("zelta::MqttService", "%1\nNothing was changed: the bridge's unit from before is back."),
                                         {e.message()})
                                 : words(QT_TRANSLATE_NOOP("zelta::MqttService", "%1\nNothing was installed: the bridge's unit is removed again."),
                                         {e.message()}));
    }
    return path;
}

std::vector<QByteArray> uninstall_mqtt_service(bool system)
{
    // What this returns is not looked at, so having nothing installed does not end the removal
    // here. The reload comes last, so that the manager forgets the removed file.
    systemctl(system, {QStringLiteral("disable"), QStringLiteral("--now"), unit_name()});
    const std::vector<QByteArray> removed = remove_unit_files(system, {kMqttUnitName});
    systemctl(system, {QStringLiteral("daemon-reload")});
    return removed;
}

MqttServiceState read_mqtt_service_state(bool system)
{
    MqttServiceState state;
    // Fills the inherited part. One name is asked for, so units[0] is the bridge's unit; the
    // methods below index it without a check and need a state filled here.
    static_cast<ServiceState&>(state) = read_service_state(system, {kMqttUnitName});
    return state;
}

bool MqttServiceState::installed() const
{
    return units[0].written;
}

bool MqttServiceState::runs() const
{
    // A bridge that is active but not enabled does not count as running: it would not come back
    // with the next start of the manager.
    const UnitState& u = units[0];
    return manager && u.written && u.enabled_now() && u.active == QLatin1String("active");
}

std::string MqttServiceState::missing() const
{
    // Goes from the first thing needed to the last and names the first one lacking. Without a
    // manager the enabled and active states mean nothing, so that is settled before they are read.
    const UnitState& u = units[0];
    if (!installed())
        return words(QT_TRANSLATE_NOOP("zelta::MqttService", "the bridge's service is not installed"));
    if (!manager)
        return no_manager;
    const std::string unit = u.unit.toStdString();
    const std::string journal = "journalctl" + std::string(system ? "" : " --user") + " -u " + unit;
    if (!u.enabled_now())
        return words(QT_TRANSLATE_NOOP("zelta::MqttService", "%1 is not enabled"), {unit});
    // Written, managed and enabled were settled above, so the empty answer comes exactly when
    // runs() is true.
    if (u.active == QLatin1String("active"))
        return {};
    // Between two starts systemd calls the unit "activating" with the sub-state "auto-restart", so
    // the sub-state is what tells this wait from an ordinary start.
    if (u.sub == QLatin1String("auto-restart"))
        return words(QT_TRANSLATE_NOOP("zelta::MqttService", "the bridge ended and waits to be started again: why it ended is in %1"),
                     {journal});
    if (u.active == QLatin1String("failed"))
        return words(QT_TRANSLATE_NOOP("zelta::MqttService", "the bridge failed: why is in %1"), {journal});
    // What is left, such as a stopped unit: "zelta-control-mqtt.service is not active (inactive)",
    // or "?" when no state was given.
    return words(QT_TRANSLATE_NOOP("zelta::MqttService", "%1 is not active (%2)"),
                 {unit, u.active.isEmpty() ? "?" : u.active.toStdString()});
}

} // namespace zelta
