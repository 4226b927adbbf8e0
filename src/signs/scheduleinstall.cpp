/*
 * Turns the signs and their schedules into systemd units, hands those to the user's or the
 * system's manager, and reports how they stand there. Planning builds the unit texts from a
 * ScheduleBook, and installing takes such a list, writes it and drives systemctl. Nothing is kept
 * between calls: the state is in the unit files and the manager, and `system` must be the same
 * throughout to reach the same ones. State queries put the timer at index 0 and the path unit at
 * index 1, which the UnattendedState methods rely on.
 */
#include "signs/scheduleinstall.h"

#include "model/errors.h"
#include "signs/urgent.h"

#include <QDateTime>
#include <QFile>

namespace zelta {

namespace {

const char kRefused[] = QT_TRANSLATE_NOOP("zelta::Schedule", "The service manager refused the schedule's units (systemctl %1): %2");

void install_step(bool system, const QStringList& args)
{
    manager_step(system, args, "zelta::Schedule", kRefused);
}

// `kind` carries its own dot: ".timer" gives the folder plus "/zelta-control-schedule.timer".
QByteArray unit_path(bool system, const char* kind)
{
    return unit_folder(system) + '/' + kScheduleUnitName + kind;
}

} // namespace

std::vector<SignSchedule> installed_schedules(const ScheduleBook& book, bool system)
{
    std::vector<SignSchedule> schedules;
    // signs and schedules run in parallel, so one index serves both. These are the merged
    // schedules, with the rules for every sign already in them.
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
    options.environment = service_environment(system);
    // The user's units cover the machine's signs too, so they watch the files of both places; the
    // system's watch the machine's alone.
    for (const SignPlace place : {SignPlace::User, SignPlace::Machine})
        if (!system || place == SignPlace::Machine) {
            options.watched.push_back(signs_file_path(place));
            options.watched.push_back(schedule_file_path(place));
        }
    // A playlist in a rule for every sign comes up once for each sign here; schedule_units writes
    // a repeated path only once.
    for (const SignSchedule& s : schedules) {
        for (const ScheduleRule& r : s.rules)
            options.watched.push_back(r.playlist);
        if (!s.default_playlist.isEmpty())
            options.watched.push_back(s.default_playlist);
    }
    // The same choice of signs as installed_schedules makes, so that the timer has no urgent ends
    // of signs outside this install.
    std::vector<Sign> signs;
    for (const Sign& s : book.signs)
        if (!system || s.place == SignPlace::Machine)
            signs.push_back(s);
    // Each end becomes a timer line of its own, so an urgent message in force brings a timer even
    // when no rule changes anything by time.
    options.urgent_ends = urgent_ends(signs, QDateTime::currentSecsSinceEpoch());
    return schedule_units(schedules, options, today, zone);
}

// The order matters: files first, then the reload that makes the manager read them, then enable
// and start. The last start does not block, as the service tries again each minute while a port is
// busy and would hold up the install.
std::vector<QByteArray> install_schedule_units(const std::vector<UnitFile>& units, bool system)
{
    bool has_timer = false;
    for (const UnitFile& u : units)
        has_timer = has_timer || u.name.endsWith(".timer");
    const std::vector<QByteArray> written = write_unit_files(system, units);
    const QString base = QString::fromLatin1(kScheduleUnitName);
    if (!has_timer) { // nothing changes by time: a timer from before goes
        // Disabled while its file is still there, since systemctl finds the links to take away
        // through the unit; the reload below then makes the manager forget it.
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
    // The service is not named here: it has no [Install] section, so there is nothing of it to
    // disable.
    systemctl(system, {QStringLiteral("disable"), QStringLiteral("--now"), base + QLatin1String(".timer"), base + QLatin1String(".path")});
    std::vector<QByteArray> names;
    for (const char* kind : {".service", ".timer", ".path"})
        names.push_back(QByteArray(kScheduleUnitName) + kind);
    const std::vector<QByteArray> removed = remove_unit_files(system, names);
    systemctl(system, {QStringLiteral("daemon-reload")});
    return removed;
}

// Looks for the files alone, without asking the manager, so units that are written but disabled
// count as installed.
bool schedule_units_installed(bool system)
{
    return QFile::exists(QFile::decodeName(unit_path(system, ".timer")))
           || QFile::exists(QFile::decodeName(unit_path(system, ".path")));
}

UnattendedState read_unattended_state(bool system)
{
    std::vector<QByteArray> names;
    // This order fixes the indexes that installed(), runs() and missing() use; the service comes
    // last and none of them looks at it.
    for (const char* kind : {".timer", ".path", ".service"})
        names.push_back(QByteArray(kScheduleUnitName) + kind);
    UnattendedState state;
    static_cast<ServiceState&>(state) = read_service_state(system, names);
    return state;
}

bool UnattendedState::installed() const
{
    return units[0].written || units[1].written;
}

// The service is left out on purpose of the test: a oneshot is inactive between its runs.
bool UnattendedState::runs() const
{
    auto up = [](const UnitState& u) { return u.written && u.enabled_now() && u.active == QLatin1String("active"); };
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
    // Each unit gives at most its first failing test, in the order written, enabled, active. With
    // both units at fault the two texts are joined by "; ".
    for (size_t i = 0; i < 2; ++i) {
        const UnitState& u = units[i];
        // Matches runs(): a timer that is not written is no fault, but a path unit that is not
        // written is.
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
        // A schedule with no coming change has no `until` and is passed over. The comparison is
        // strict, so when two signs change at 11:00 the one earlier in the list is named.
        if (d.until && (!next || *d.until < next->at))
            next = NextChange{*d.until, s.sign};
    }
    return next;
}

} // namespace zelta
