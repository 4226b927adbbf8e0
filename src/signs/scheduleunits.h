#pragma once
// The systemd units that run the schedule unattended: a oneshot service
// that runs `zeltactl schedule apply`, a timer that starts it at each
// change of the schedules, and a path unit that starts it when the signs,
// the schedule or a scheduled playlist change.
//
// The timer's OnCalendar= lines: the changes of the rules without dates as
// a weekly pattern of local wall-clock times ("Mon..Fri *-*-* 11:00:00"),
// and each change on a special day as a date of its own: the days of rules
// with dates, and the days the clock changes (systemd skips a time that the
// clock skips; the change then starts at the new time). Special days are
// looked at a year ahead: `install` again within a year of a clock change.
// The changes on days of dates every year are lines of month and day
// ("*-12-24 00:00:00"), which hold in every year.
#include "signs/schedule.h"
#include "signs/systemd.h"

#include <QByteArray>
#include <QDate>
#include <QStringList>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelta {

inline constexpr char kScheduleUnitName[] = "zelta-control-schedule";

// The OnCalendar= values for the schedules, looking from today on.
QStringList schedule_calendar(const std::vector<SignSchedule>& schedules, QDate today, const QTimeZone& zone);

struct ScheduleUnitOptions {
    QByteArray program;              // absolute path of zeltactl
    bool system = false;             // for the system manager
    std::vector<QByteArray> watched; // absolute paths that start an apply when changed
    // Variables the service sets for apply ("XDG_CONFIG_HOME", "/x/config").
    UnitEnvironment environment;
    // The ends of urgent messages in force: the timer starts an apply at
    // each, so that the sign gets its due playlist again.
    std::vector<int64_t> urgent_ends;
};

// The service, the timer (left out when nothing ever changes) and the
// path unit. Throws zelta::Exception when a path cannot be written into a
// unit (unit_path_problem).
std::vector<UnitFile> schedule_units(const std::vector<SignSchedule>& schedules, const ScheduleUnitOptions& options,
                                     QDate today, const QTimeZone& zone);

} // namespace zelta
