// zeltactl mqtt install|uninstall|status: the bridge as a systemd service.
#include "cli/args.h"
#include "cli/commands.h"
#include "signs/mqttservice.h"
#include "signs/mqttsettings.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace zeltactl {

namespace {

// Runs a bridge as a systemd unit: it installs or removes the unit and reports its state, for the
// user's manager or, with --system, the machine's. cmd_mqtt_service reads the options, runs one of
// three actions and passes its exit code through finish_output, while the zelta functions plan,
// write and query the unit. The code is 0 on success, 1 on failure, 2 on wrong usage and 3 when
// status finds the service not running.
constexpr int kNotRunning = 3; // as systemctl is-active says of a unit that is not running

void out(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
}

int install(bool system, bool dry_run)
{
    // Both paths below use this one plan, so --dry-run prints the same name and text that a real
    // install hands over.
    const zelta::UnitFile unit =
        zelta::planned_mqtt_unit(system, QFile::encodeName(QCoreApplication::applicationFilePath()));
    if (dry_run) {
        out("# " + zelta::unit_folder(system) + '/' + unit.name);
        out(unit.text);
        return 0;
    }
    out("installed " + terminal_text(zelta::install_mqtt_service(unit, system)));
    out("See whether it runs: zeltactl mqtt status" + QByteArray(system ? " --system" : ""));
    if (!system && !zelta::user_lingers())
        out("Note: your systemd user manager runs only while you are logged in; to keep the bridge "
            "running without a login, run: loginctl enable-linger");
    return 0;
}

int uninstall(bool system)
{
    const std::vector<QByteArray> removed = zelta::uninstall_mqtt_service(system);
    for (const QByteArray& path : removed)
        out("removed " + terminal_text(path));
    if (removed.empty())
        out("nothing was installed");
    return 0;
}

int status(bool system)
{
    const zelta::MqttServiceState state = zelta::read_mqtt_service_state(system);
    // front() needs at least one unit, so read_mqtt_service_state has to supply one even when
    // nothing is installed.
    const zelta::UnitState& u = state.units.front();
    QByteArray words = u.written ? "installed" : "not installed";
    // When state.manager is not set, the line tells only whether the unit is written; otherwise it
    // can read "installed, enabled, active (running)".
    if (state.manager) {
        words += u.enabled_now() ? ", enabled" : ", not enabled";
        if (!u.active.isEmpty())
            words += ", " + u.active.toUtf8() + (u.sub.isEmpty() ? QByteArray() : " (" + u.sub.toUtf8() + ")");
    }
    out(u.unit.toUtf8() + ": " + terminal_text(words));
    // The settings the service reads: a file it cannot read is an error.
    const zelta::SignPlace place = system ? zelta::SignPlace::Machine : zelta::SignPlace::User;
    QByteArray broker = "no broker set";
    bool unreadable = false;
    // Caught here and not in cmd_mqtt_service, so that the run state is still printed after a
    // settings error. The error makes the exit code 1 whether or not the service runs.
    try {
        const zelta::MqttSettings s = zelta::read_mqtt_settings(place);
        if (!s.broker.isEmpty())
            broker = "broker " + terminal_text(s.broker);
    } catch (const zelta::Exception& e) {
        print_failure("mqtt", QByteArray::fromStdString(e.message()));
        unreadable = true;
    }
    if (state.runs()) {
        out("Running: installed, enabled, active; " + broker);
        if (!state.lingers)
            out(("Note: lingering is off for " + zelta::unattended_user()
                 + ": the bridge stops at logout (to keep it running: loginctl enable-linger " + zelta::unattended_user() + ")")
                    .toUtf8());
        return unreadable ? 1 : 0;
    }
    out("Not running: " + terminal_text(QByteArray::fromStdString(state.missing())));
    return unreadable ? 1 : kNotRunning;
}

} // namespace

int cmd_mqtt_service(const QStringList& args)
{
    const QString action = args.value(0);
    bool system = false, dry_run = false;
    QStringList positional;
    QString problem;
    // Only install knows --dry-run; for the other actions read_options is not given it. The
    // callback keeps the problem for the message below.
    const bool read = action == QLatin1String("install")
                          ? read_options(args, 1, {}, {{"--system", &system}, {"--dry-run", &dry_run}}, positional,
                                         [&](const QString& p) { problem = p; })
                          : read_options(args, 1, {}, {{"--system", &system}}, positional, [&](const QString& p) { problem = p; });
    if (!read || !positional.isEmpty()) {
        std::fprintf(stderr, "zeltactl: mqtt: %s\nTry 'zeltactl mqtt --help'.\n",
                     argument_bytes(read ? QStringLiteral("unexpected argument '%1'").arg(positional.first()) : problem).constData());
        return 2;
    }
    try {
        if (action == QLatin1String("install"))
            return finish_output("mqtt", install(system, dry_run));
        if (action == QLatin1String("uninstall"))
            return finish_output("mqtt", uninstall(system));
        // Any word other than install and uninstall ends here, since this function checks no
        // action name itself.
        return finish_output("mqtt", status(system));
    } catch (const zelta::Exception& e) {
        print_failure("mqtt", QByteArray::fromStdString(e.message()));
        return 1;
    }
}

} // namespace zeltactl
