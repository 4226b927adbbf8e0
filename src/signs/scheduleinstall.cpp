/*
 * Puts the units that carry out the schedules in place, removes them, and asks systemctl and
 * loginctl how things stand. planned_schedule_units gathers the schedules and the files to watch
 * and has schedule_units make the units; install_schedule_units writes these and then sets the
 * manager to work. The system flag chooses the folder, the signs and the --user argument alike, so
 * planning, installing and removing must be given the same value. Tools are run through run_tool,
 * which blocks its caller.
 */
#include "signs/scheduleinstall.h"

#include "files/fileio.h"
#include "model/errors.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace zelta {

namespace {

QStringList manager(bool system, QStringList args)
{
    // Without --user, systemctl speaks to the system's manager.
    if (!system)
        args.prepend(QStringLiteral("--user"));
    return args;
}

// Runs systemctl or loginctl; throws with what it said on failure unless
// quiet, when it returns false.
bool run_tool(const QString& program, const QStringList& args, QByteArray* output = nullptr, bool quiet = false)
{
    QProcess p;
    p.start(program, args);
    const bool started = p.waitForStarted(10000);
    if (started)
        p.waitForFinished(120000);
    // Handed over before success is judged, because systemctl is-active exits with a failure code
    // for an inactive unit while its output still holds the answer.
    if (output)
        *output = p.readAllStandardOutput();
    if (started && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    if (quiet)
        return false;
    // A program that did not start has written nothing, so the reason comes from QProcess instead.
    const QString said = started ? QString::fromLocal8Bit(p.readAllStandardError().trimmed()) : p.errorString();
    throw Exception(message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "%1 failed: %2"),
                                 {(program + QLatin1Char(' ') + args.join(QLatin1Char(' '))).toStdString(), said.toStdString()}));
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
    // This covers an unset variable as well as a relative path; both fall back to .config in the
    // home folder.
    if (!base.startsWith('/'))
        base = QFile::encodeName(QDir::homePath()) + "/.config";
    return base + "/systemd/user";
}

std::vector<SignSchedule> installed_schedules(const ScheduleBook& book, bool system)
{
    std::vector<SignSchedule> schedules;
    // Relies on the book's two lists being in step. For the system's manager the result may be
    // shorter than book.signs, so its indexes do not fit the book.
    for (std::size_t i = 0; i < book.signs.size(); ++i)
        if (!system || book.signs[i].place == SignPlace::Machine)
            schedules.push_back(book.schedules[i]);
    return schedules;
}

std::vector<UnitFile> planned_schedule_units(const ScheduleBook& book, bool system, const QByteArray& program,
                                             QDate today, const QTimeZone& zone)
{
    const std::vector<SignSchedule> schedules = installed_schedules(book, system);
    ScheduleUnitOptions options;
    options.program = program;
    options.system = system;
    // The user's units watch the files of both places, since they cover the machine's signs too;
    // the system's units watch the machine's files only.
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
        // Makes each parent folder in turn, starting after the root slash: /etc, /etc/systemd,
        // /etc/systemd/system. Results are ignored because most of these exist already; the file
        // name itself has no slash after it and is not made a folder.
        for (qsizetype at = 1; at < path.size(); ++at)
            if (path[at] == '/')
                (void)::mkdir(path.left(at).constData(), 0755);
        write_file_safely(path, [&](const ChunkSink& sink) { sink(std::string_view(u.text.constData(), size_t(u.text.size()))); });
        written.push_back(path);
    }
    const QString base = QString::fromLatin1(kScheduleUnitName);
    if (!has_timer) { // nothing changes by time: a timer from before goes
        // Disabled while its unit file is still there, since systemctl needs the file to undo the
        // enabling. It is quiet because there may be no timer from before.
        run_tool(QStringLiteral("systemctl"), manager(system, {QStringLiteral("disable"), QStringLiteral("--now"), base + QLatin1String(".timer")}), nullptr, true);
        QFile::remove(QFile::decodeName(unit_path(system, ".timer")));
    }
    // The manager must read the new files before units are enabled and started, or it would go by
    // what it had loaded earlier.
    run_tool(QStringLiteral("systemctl"), manager(system, {QStringLiteral("daemon-reload")}));
    QStringList enable{QStringLiteral("enable"), QStringLiteral("--now"), base + QLatin1String(".path")};
    if (has_timer)
        enable << base + QLatin1String(".timer");
    run_tool(QStringLiteral("systemctl"), manager(system, enable));
    // The playlist due now, at once.
    run_tool(QStringLiteral("systemctl"), manager(system, {QStringLiteral("start"), QStringLiteral("--no-block"), base + QLatin1String(".service")}));
    return written;
}

std::vector<QByteArray> uninstall_schedule_units(bool system)
{
    const QString base = QString::fromLatin1(kScheduleUnitName);
    // Must come before the files are removed. The service is not listed, as installing enables
    // only the path unit and the timer. A failure is passed over, so that a partial installation
    // can still be removed.
    run_tool(QStringLiteral("systemctl"),
             manager(system, {QStringLiteral("disable"), QStringLiteral("--now"), base + QLatin1String(".timer"), base + QLatin1String(".path")}),
             nullptr, true);
    std::vector<QByteArray> removed;
    for (const char* kind : {".service", ".timer", ".path"}) {
        const QByteArray path = unit_path(system, kind);
        // A file that is already gone is no error and is left out of the result, so a second call
        // returns an empty list. Any other failure throws before the reload.
        if (::unlink(path.constData()) == 0)
            removed.push_back(path);
        else if (errno != ENOENT)
            throw Exception(message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "Unable to remove %1: %2"),
                                         {path.toStdString(), std::strerror(errno)}));
    }
    run_tool(QStringLiteral("systemctl"), manager(system, {QStringLiteral("daemon-reload")}), nullptr, true);
    return removed;
}

bool schedule_units_installed(bool system)
{
    // Either file is enough, since an installation whose schedules never change by time has no
    // timer.
    return QFile::exists(QFile::decodeName(unit_path(system, ".timer")))
           || QFile::exists(QFile::decodeName(unit_path(system, ".path")));
}

QString schedule_unit_state(bool system, const QString& unit)
{
    QByteArray state;
    // The result is ignored on purpose: the text counts, and it stays empty when systemctl could
    // not be started.
    run_tool(QStringLiteral("systemctl"), manager(system, {QStringLiteral("is-active"), unit}), &state, true);
    return QString::fromLocal8Bit(state.trimmed());
}

bool user_lingers()
{
    QByteArray linger;
    const QByteArray user = qgetenv("USER");
    // The user's number stands in when USER is not set. A failed call gives the same answer as
    // lingering switched off: false.
    return run_tool(QStringLiteral("loginctl"),
                    {QStringLiteral("show-user"), user.isEmpty() ? QString::number(::getuid()) : QString::fromLocal8Bit(user),
                     QStringLiteral("--property=Linger"), QStringLiteral("--value")},
                    &linger, true)
           && linger.trimmed() == "yes";
}

std::optional<NextChange> next_schedule_change(const std::vector<SignSchedule>& schedules, int64_t now,
                                               const QTimeZone& zone)
{
    std::optional<NextChange> next;
    for (const SignSchedule& s : schedules) {
        const ScheduleDue d = schedule_due(s, now, zone);
        // With a strict comparison, the sign listed first is named when two change at the same
        // instant. Schedules that have no coming change are passed over, and if that holds for all
        // of them the result is empty.
        if (d.until && (!next || *d.until < next->at))
            next = NextChange{*d.until, s.sign};
    }
    return next;
}

} // namespace zelta
