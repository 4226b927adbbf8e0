#include "signs/scheduleinstall.h"

#include "files/fileio.h"
#include "model/errors.h"
#include "signs/urgent.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zelta {

namespace {

QStringList manager(bool system, QStringList args)
{
    if (!system)
        args.prepend(QStringLiteral("--user"));
    return args;
}

struct ToolRun {
    bool started = false;
    bool ok = false;
    QByteArray out;
    QString said; // its error output, or why it did not start
};

ToolRun run_tool(const QString& program, const QStringList& args)
{
    ToolRun r;
    QProcess p;
    p.start(program, args);
    r.started = p.waitForStarted(10000);
    if (r.started)
        p.waitForFinished(120000);
    r.out = p.readAllStandardOutput();
    r.ok = r.started && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.said = r.started ? QString::fromLocal8Bit(p.readAllStandardError().trimmed()) : p.errorString();
    return r;
}

ToolRun systemctl(bool system, const QStringList& args)
{
    return run_tool(QStringLiteral("systemctl"), manager(system, args));
}

// Why no service manager answers, in plain words; empty when one does.
std::string manager_silence(bool system, const ToolRun* tried = nullptr)
{
    const ToolRun probe = tried ? *tried : systemctl(system, {QStringLiteral("show"), QStringLiteral("--property=Version")});
    if (!probe.started)
        return message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "systemctl cannot be run here: running unattended needs systemd"));
    if (probe.ok)
        return {};
    if (system)
        return message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "The system's service manager does not answer: systemd is not running here"));
    return message_text("zelta::Schedule",
                        QT_TRANSLATE_NOOP("zelta::Schedule", "No service manager answers for this user: systemd is not running here, "
                                                             "or there is no user session (as root: loginctl enable-linger %1)"),
                        {unattended_user().toStdString()});
}

// A step of the install; a failure in plain words: no manager, or what the
// manager refused.
void install_step(bool system, const QStringList& args)
{
    const ToolRun r = systemctl(system, args);
    if (r.ok)
        return;
    if (const std::string silence = manager_silence(system); !silence.empty())
        throw Exception(silence);
    throw Exception(message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "The service manager refused the schedule's units (systemctl %1): %2"),
                                 {args.join(QLatin1Char(' ')).toStdString(), r.said.toStdString()}));
}

QByteArray unit_path(bool system, const char* kind)
{
    return schedule_unit_folder(system) + '/' + kScheduleUnitName + kind;
}

} // namespace

QByteArray schedule_unit_folder(bool system)
{
    if (system)
        return "/etc/systemd/system";
    QByteArray base = qgetenv("XDG_CONFIG_HOME");
    if (!base.startsWith('/'))
        base = QFile::encodeName(QDir::homePath()) + "/.config";
    return base + "/systemd/user";
}

std::vector<SignSchedule> installed_schedules(const ScheduleBook& book, bool system)
{
    std::vector<SignSchedule> schedules;
    for (std::size_t i = 0; i < book.signs.size(); ++i)
        if (!system || book.signs[i].place == SignPlace::Machine)
            schedules.push_back(book.schedules[i]);
    return schedules;
}

std::vector<UnitFile> planned_schedule_units(const ScheduleBook& book, bool system, const QByteArray& program,
                                             QDate today, const QTimeZone& zone)
{
    // Units from a part of the files would drop the rest's timers: refuse.
    if (!book.problems.empty()) {
        std::string all;
        for (const std::string& p : book.problems)
            all += (all.empty() ? "" : "\n") + p;
        throw Exception(message_text("zelta::Schedule",
                                     QT_TRANSLATE_NOOP("zelta::Schedule", "%1\nNothing was installed: the units are left as they "
                                                                          "were until these files can be read whole."),
                                     {all}));
    }
    const std::vector<SignSchedule> schedules = installed_schedules(book, system);
    ScheduleUnitOptions options;
    options.program = program;
    options.system = system;
    // Folders that are not the service's own defaults, and the zone.
    const QByteArray home = qgetenv("HOME");
    const struct {
        const char* variable;
        QByteArray fallback;
        bool user_only;
    } folders[] = {{"XDG_CONFIG_HOME", home + "/.config", true},
                   {"XDG_STATE_HOME", home + "/.local/state", true},
                   {"ZELTA_SYSTEM_CONFIG_DIR", "/etc/zelta-control", false}};
    for (const auto& f : folders) {
        const QByteArray value = qgetenv(f.variable);
        if (value.startsWith('/') && value != f.fallback && !(system && f.user_only))
            options.environment.emplace_back(f.variable, value);
    }
    if (const QByteArray tz = qgetenv("TZ"); !tz.isEmpty())
        options.environment.emplace_back("TZ", tz);
    for (const SignPlace place : {SignPlace::User, SignPlace::Machine})
        if (!system || place == SignPlace::Machine) {
            options.watched.push_back(signs_file_path(place));
            options.watched.push_back(schedule_file_path(place));
        }
    for (const SignSchedule& s : schedules) {
        for (const ScheduleRule& r : s.rules)
            options.watched.push_back(r.playlist);
        if (!s.default_playlist.isEmpty())
            options.watched.push_back(s.default_playlist);
    }
    std::vector<Sign> signs;
    for (const Sign& s : book.signs)
        if (!system || s.place == SignPlace::Machine)
            signs.push_back(s);
    options.urgent_ends = urgent_ends(signs, QDateTime::currentSecsSinceEpoch());
    return schedule_units(schedules, options, today, zone);
}

std::vector<QByteArray> install_schedule_units(const std::vector<UnitFile>& units, bool system)
{
    const QByteArray folder = schedule_unit_folder(system);
    std::vector<QByteArray> written;
    bool has_timer = false;
    for (const UnitFile& u : units) {
        has_timer = has_timer || u.name.endsWith(".timer");
        const QByteArray path = folder + '/' + u.name;
        for (qsizetype at = 1; at < path.size(); ++at)
            if (path[at] == '/')
                (void)::mkdir(path.left(at).constData(), 0755);
        write_file_safely(path, [&](const ChunkSink& sink) { sink(std::string_view(u.text.constData(), size_t(u.text.size()))); });
        written.push_back(path);
    }
    const QString base = QString::fromLatin1(kScheduleUnitName);
    if (!has_timer) { // nothing changes by time: a timer from before goes
        systemctl(system, {QStringLiteral("disable"), QStringLiteral("--now"), base + QLatin1String(".timer")});
        QFile::remove(QFile::decodeName(unit_path(system, ".timer")));
    }
    install_step(system, {QStringLiteral("daemon-reload")});
    QStringList enable{QStringLiteral("enable"), QStringLiteral("--now"), base + QLatin1String(".path")};
    if (has_timer)
        enable << base + QLatin1String(".timer");
    install_step(system, enable);
    // The playlist due now, at once.
    install_step(system, {QStringLiteral("start"), QStringLiteral("--no-block"), base + QLatin1String(".service")});
    return written;
}

std::vector<QByteArray> uninstall_schedule_units(bool system)
{
    const QString base = QString::fromLatin1(kScheduleUnitName);
    systemctl(system, {QStringLiteral("disable"), QStringLiteral("--now"), base + QLatin1String(".timer"), base + QLatin1String(".path")});
    std::vector<QByteArray> removed;
    for (const char* kind : {".service", ".timer", ".path"}) {
        const QByteArray path = unit_path(system, kind);
        if (::unlink(path.constData()) == 0)
            removed.push_back(path);
        else if (errno != ENOENT)
            throw Exception(message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "Unable to remove %1: %2"),
                                         {path.toStdString(), std::strerror(errno)}));
    }
    systemctl(system, {QStringLiteral("daemon-reload")});
    return removed;
}

bool schedule_units_installed(bool system)
{
    return QFile::exists(QFile::decodeName(unit_path(system, ".timer")))
           || QFile::exists(QFile::decodeName(unit_path(system, ".path")));
}

QString unattended_user()
{
    const QByteArray user = qgetenv("USER");
    if (!user.isEmpty())
        return QString::fromLocal8Bit(user);
    // A service or su without a login sets no USER: the account's name.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::getuid());
}

bool user_lingers()
{
    const ToolRun r = run_tool(QStringLiteral("loginctl"), {QStringLiteral("show-user"), unattended_user(),
                                                             QStringLiteral("--property=Linger"), QStringLiteral("--value")});
    return r.ok && r.out.trimmed() == "yes";
}

bool ScheduleUnitState::enabled_now() const
{
    return enabled == QLatin1String("enabled") || enabled == QLatin1String("enabled-runtime");
}

UnattendedState read_unattended_state(bool system)
{
    UnattendedState state;
    state.system = system;
    QStringList args{QStringLiteral("show"), QStringLiteral("--property=Id,UnitFileState,ActiveState")};
    for (const char* kind : {".timer", ".path", ".service"}) {
        ScheduleUnitState u;
        u.unit = QString::fromLatin1(QByteArray(kScheduleUnitName) + kind);
        u.written = QFile::exists(QFile::decodeName(unit_path(system, kind)));
        args << u.unit;
        state.units.push_back(u);
    }
    const ToolRun r = systemctl(system, args);
    state.no_manager = manager_silence(system, &r);
    state.manager = state.no_manager.empty();
    if (state.manager) {
        // Blocks of Key=value lines, one per unit, each with its Id.
        ScheduleUnitState* at = nullptr;
        for (const QByteArray& line : r.out.split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = line.left(eq);
            const QString value = QString::fromLocal8Bit(line.mid(eq + 1).trimmed());
            if (key == "Id") {
                at = nullptr;
                for (ScheduleUnitState& u : state.units)
                    if (u.unit == value)
                        at = &u;
            } else if (at && key == "UnitFileState") {
                at->enabled = value;
            } else if (at && key == "ActiveState") {
                at->active = value;
            }
        }
    }
    state.lingers = system || !state.manager || user_lingers();
    return state;
}

bool UnattendedState::installed() const
{
    return units[0].written || units[1].written;
}

bool UnattendedState::runs() const
{
    auto up = [](const ScheduleUnitState& u) { return u.written && u.enabled_now() && u.active == QLatin1String("active"); };
    // A schedule that changes nothing by time has no timer.
    return manager && up(units[1]) && (!units[0].written || up(units[0]));
}

std::string UnattendedState::missing() const
{
    if (!installed())
        return message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "the schedule's units are not installed"));
    if (!manager)
        return no_manager;
    std::string why;
    for (size_t i = 0; i < 2; ++i) {
        const ScheduleUnitState& u = units[i];
        if (i == 0 && !u.written)
            continue;
        std::string said;
        if (!u.written)
            said = message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "%1 is not installed"), {u.unit.toStdString()});
        else if (!u.enabled_now())
            said = message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "%1 is not enabled"), {u.unit.toStdString()});
        else if (u.active != QLatin1String("active"))
            said = message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "%1 is not active (%2)"),
                                {u.unit.toStdString(), u.active.isEmpty() ? "?" : u.active.toStdString()});
        if (!said.empty())
            why += (why.empty() ? "" : "; ") + said;
    }
    return why;
}

std::optional<NextChange> next_schedule_change(const std::vector<SignSchedule>& schedules, int64_t now,
                                               const QTimeZone& zone)
{
    std::optional<NextChange> next;
    for (const SignSchedule& s : schedules) {
        const ScheduleDue d = schedule_due(s, now, zone);
        if (d.until && (!next || *d.until < next->at))
            next = NextChange{*d.until, s.sign};
    }
    return next;
}

} // namespace zelta
