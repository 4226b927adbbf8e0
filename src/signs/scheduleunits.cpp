#include "signs/scheduleunits.h"

#include "model/errors.h"

#include <QDateTime>

#include <map>
#include <set>

namespace zelta {

namespace {

constexpr int64_t kDay = 86400;

// A weekday set as systemd writes it: "Mon..Fri", "Sat,Sun", "" for all.
QString calendar_days(uint8_t days)
{
    static constexpr std::array<const char*, 7> names = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    // Bit 7 stands for no day; left in, it would keep a full week from comparing equal to 0x7F.
    days &= 0x7F;
    return days == 0x7F ? QString() : weekday_runs(days, names, "..");
}

// Weekday (0 Monday) and minute of each change of the rules without dates.
std::map<int, uint8_t> weekly_pattern(const std::vector<SignSchedule>& schedules)
{
    // A week of a zone without clock changes stands for every week.
    static const QTimeZone utc = QTimeZone::utc();
    // This date is a Monday, so the whole days since start serve directly as bit numbers, 0 for
    // Monday up to 6 for Sunday.
    const QDate monday(2001, 1, 1);
    const int64_t start = day_start(utc, monday);
    std::map<int, uint8_t> pattern; // minute -> days
    for (const SignSchedule& s : schedules) {
        SignSchedule weekly = s;
        std::erase_if(weekly.rules, [](const ScheduleRule& r) { return r.dated(); });
        // The timeline is asked for a day more at each end, so that a change right at Monday 00:00
        // lies inside it and not at its edge. The test in the loop then cuts back to the seven
        // days.
        const auto segments = schedule_timeline(weekly, start - kDay, start + 8 * kDay, utc);
        for (size_t i = 1; i < segments.size(); ++i) {
            const int64_t t = segments[i].from;
            if (t < start || t >= start + 7 * kDay)
                continue;
            const int64_t into = t - start;
            // A change on Tuesday at 11:00 has into = 126000: the remainder 39600 gives minute 660
            // and the quotient 1 sets bit 1. The same minute on other days or for other signs adds
            // bits to the same entry.
            pattern[int(into % kDay / 60)] |= uint8_t(1u << (into / kDay));
        }
    }
    return pattern;
}

// Days on which the weekly pattern does not tell every change: those of
// rules with dates, and those the clock changes on. Dates every year are
// looked at over 28 years, so that each of their days falls on every
// weekday and on 29 February: their lines hold every year.
struct SpecialDays {
    std::set<QDate> once;   // a year ahead
    std::set<QDate> yearly; // within 28 years
};
SpecialDays special_days(const std::vector<SignSchedule>& schedules, QDate today, const QTimeZone& zone)
{
    const QDate end = today.addDays(366);
    SpecialDays days;
    for (const SignSchedule& s : schedules)
        for (const ScheduleRule& r : s.rules) {
            if (!r.dated())
                continue;
            if (r.yearly) {
                // A window past midnight changes on the day after the last.
                for (QDate d = today, until = today.addYears(28); d < until; d = d.addDays(1))
                    if (dates_hold(r, d)) {
                        days.yearly.insert(d);
                        days.yearly.insert(d.addDays(1));
                    }
                continue;
            }
            for (QDate d = std::max(r.first, today); d <= r.last.addDays(1) && d < end; d = d.addDays(1))
                days.once.insert(d);
        }
    const auto changes = zone.transitions(QDateTime(today.startOfDay(zone)), QDateTime(end.startOfDay(zone)));
    for (const QTimeZone::OffsetData& c : changes)
        for (const int64_t t : {c.atUtc.toSecsSinceEpoch() - 1, c.atUtc.toSecsSinceEpoch()})
            days.once.insert(local_time(zone, t).date());
    return days;
}

[[noreturn]] void unwritable(const QByteArray& path)
{
    throw Exception(unit_path_problem(path));
}

} // namespace

QStringList schedule_calendar(const std::vector<SignSchedule>& schedules, QDate today, const QTimeZone& zone)
{
    QStringList lines;
    const std::map<int, uint8_t> pattern = weekly_pattern(schedules);
    for (const auto& [minute, days] : pattern) {
        const QString day_part = calendar_days(days);
        lines << (day_part.isEmpty() ? QString() : day_part + QLatin1Char(' ')) + QLatin1String("*-*-* ")
                     + clock_text(minute) + QLatin1String(":00");
    }
    std::set<QString> dated, yearly;
    const SpecialDays special = special_days(schedules, today, zone);
    for (const bool every_year : {false, true})
        for (const QDate day : every_year ? special.yearly : special.once) {
            const int64_t start = day_start(zone, day);
            const int64_t end = day_start(zone, day.addDays(1));
            for (const SignSchedule& s : schedules) {
                const auto segments = schedule_timeline(s, start - 60, end, zone);
                for (size_t i = 1; i < segments.size(); ++i) {
                    const QDateTime at = local_time(zone, segments[i].from);
                    const int minute = at.time().hour() * 60 + at.time().minute();
                    const auto weekly = pattern.find(minute);
                    if (weekly != pattern.end() && (weekly->second & (1u << (at.date().dayOfWeek() - 1))))
                        continue; // the weekly line fires then
                    // A change on a day of dates every year fires on that
                    // month and day in any year (where no change is due, the
                    // apply finds the sign showing its playlist).
                    if (every_year)
                        yearly.insert(at.toString(QStringLiteral("*-MM-dd HH:mm:00")));
                    else
                        dated.insert(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:00")));
                }
            }
        }
    for (const QString& line : yearly)
        lines << line;
    for (const QString& line : dated)
        lines << line;
    return lines;
}

std::vector<UnitFile> schedule_units(const std::vector<SignSchedule>& schedules, const ScheduleUnitOptions& options,
                                     QDate today, const QTimeZone& zone)
{
    const QByteArray name = kScheduleUnitName;
    const QByteArray header = "# Written by 'zeltactl schedule install': run it again after changing the signs\n"
                              "# or their schedules.\n";

    std::vector<UnitFile> units;
    QByteArray service = header
        + "[Unit]\n"
          "Description=ZELTA Control: the scheduled playlist on each sign\n"
          // Tries every minute while a port is busy, however long that is.
          "StartLimitIntervalSec=0\n";
    if (options.system)
        service += "Wants=network-online.target\nAfter=network-online.target\n";
    service += "\n[Service]\n"
               "Type=oneshot\n"
               "ExecStart=" + unit_exec_start(options.program, "schedule apply") + "\n"
               "# A port held by another program ends it with 75: another try a minute\n"
               "# later. Other failures (1, 2) wait for the next change.\n"
               "Restart=on-failure\n"
               "RestartPreventExitStatus=1 2\n"
               "RestartSec=60\n";
    // What install saw, so that apply reads the files the path unit watches.
    service += service_environment_lines(options.system, options.environment);
    units.push_back({name + ".service", service});

    QStringList calendar = schedule_calendar(schedules, today, zone);
    std::set<QString> ends;
    for (const int64_t end : options.urgent_ends)
        ends.insert(local_time(zone, end).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    for (const QString& end : ends)
        if (!calendar.contains(end))
            calendar << end;
    if (!calendar.isEmpty()) {
        QByteArray timer = header
            + "[Unit]\n"
              "Description=ZELTA Control: the changes of the schedule\n"
              "\n[Timer]\n"
              "Unit=" + name + ".service\n";
        for (const QString& line : calendar)
            timer += "OnCalendar=" + line.toLatin1() + '\n';
        timer += "Persistent=true\n"
                 "AccuracySec=1s\n"
                 "\n[Install]\n"
                 "WantedBy=timers.target\n";
        units.push_back({name + ".timer", timer});
    }

    QByteArray path_unit = header
        + "[Unit]\n"
          "Description=ZELTA Control: signs, schedule and playlists watched for changes\n"
          "\n[Path]\n"
          "Unit=" + name + ".service\n";
    std::set<QByteArray> seen;
    for (const QByteArray& watched : options.watched) {
        if (!seen.insert(watched).second)
            continue;
        const std::optional<QByteArray> p = unit_path(watched);
        if (!p)
            unwritable(watched);
        path_unit += "PathChanged=" + *p + '\n';
    }
    path_unit += "\n[Install]\n"
                 "WantedBy=paths.target\n";
    units.push_back({name + ".path", path_unit});
    return units;
}

} // namespace zelta
