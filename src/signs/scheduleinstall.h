#pragma once
// Installing the schedule's systemd units (signs/scheduleunits.h) for the
// user's manager (~/.config/systemd/user) or the system's
// (/etc/systemd/system), through systemctl (signs/systemd.h). Shared by
// 'zeltactl schedule install' and the window's "Run unattended".
#include "signs/schedulefile.h"
#include "signs/scheduleunits.h"
#include "signs/systemd.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace zelta {

// The schedules that an install covers: the machine's signs for the
// system's manager, every sign the user sees otherwise.
std::vector<SignSchedule> installed_schedules(const ScheduleBook& book, bool system);

// The units for the book as they would be written, program being the
// zeltactl that the service runs. Throws Exception when the book has
// problems (a file not read whole) or a path no unit holds.
std::vector<UnitFile> planned_schedule_units(const ScheduleBook& book, bool system, const QByteArray& program,
                                             QDate today, const QTimeZone& zone);

// Writes the units, removes a timer no longer needed, reloads the manager,
// enables and starts the timer and the path unit and starts one apply.
// Returns the paths written. Throws Exception with the reason on failure,
// in plain words (no service manager, what the manager refused).
std::vector<QByteArray> install_schedule_units(const std::vector<UnitFile>& units, bool system);

// Disables and removes the units; returns the paths removed.
std::vector<QByteArray> uninstall_schedule_units(bool system);

// Whether the timer or the path unit is written where the manager reads it.
bool schedule_units_installed(bool system);

// Whether the schedule runs unattended, as the manager says (not as the
// files suggest). The units: the timer, the path unit, the service.
struct UnattendedState : ServiceState {
    bool installed() const;     // the timer or the path unit is written
    // The path unit, and the timer where one is written, enabled and active.
    bool runs() const;
    // What keeps it from running, in plain words; empty when it runs.
    std::string missing() const;
};
UnattendedState read_unattended_state(bool system);

// The next change of any of the schedules after now: when, and the sign.
struct NextChange {
    int64_t at;
    QString sign;
};
std::optional<NextChange> next_schedule_change(const std::vector<SignSchedule>& schedules, int64_t now,
                                               const QTimeZone& zone);

} // namespace zelta
