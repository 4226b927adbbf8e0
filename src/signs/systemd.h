#pragma once
// Our programs as systemd services: unit text that names exactly the
// program and the paths it was written for, and the user's or the
// system's service manager asked through systemctl (loginctl for
// lingering). The schedule's units and the MQTT bridge's service both go
// through here.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelta {

struct UnitFile {
    QByteArray name; // "zelta-control-schedule.timer"
    QByteArray text;
};

// Where the manager reads units: ~/.config/systemd/user (XDG_CONFIG_HOME
// honoured) or /etc/systemd/system.
QByteArray unit_folder(bool system);

// Why a path cannot be named in a unit, naming the character (empty when
// it can): not absolute, a control character, a byte that is no UTF-8, a
// blank or a backslash at the end.
std::string unit_path_problem(const QByteArray& path);

// A path as a path unit's setting takes it ("%" doubled), or nullopt when
// it cannot.
std::optional<QByteArray> unit_path(const QByteArray& path);

// ExecStart='s value running program with arguments, a fixed list of
// plain ASCII words ("schedule apply"). Throws Exception when the program
// cannot be named in a unit.
QByteArray unit_exec_start(const QByteArray& program, const QByteArray& arguments);

// Variables a service is given ("XDG_CONFIG_HOME", "/x/config").
using UnitEnvironment = std::vector<std::pair<QByteArray, QByteArray>>;

// What this process sees that a service would not: the folders of the
// signs, settings and records where they are not the service's defaults,
// and TZ when it is set.
UnitEnvironment service_environment(bool system);

// A service's lines for its folders: for the system's manager its state
// folder (/var/lib/zelta-control), then an Environment= line for each
// variable. Throws Exception when a value cannot stand in a unit.
QByteArray service_environment_lines(bool system, const UnitEnvironment& environment);

// One run of a tool (systemctl, loginctl).
struct ToolRun {
    bool started = false;
    bool ok = false;
    QByteArray out;
    QString said; // its error output, or why it did not start
};

// systemctl for the user's manager (--user) or the system's.
ToolRun systemctl(bool system, const QStringList& args);

// Why no service manager answers, in plain words; empty when one does.
// tried: a systemctl run that failed, looked at instead of asking again.
std::string manager_silence(bool system, const ToolRun* tried = nullptr);

// A step of an install (daemon-reload, enable...). Throws Exception with
// the reason: no manager answering, or refused (a text of the catalogue's
// context, "%1" the systemctl arguments and "%2" what it said).
void manager_step(bool system, const QStringList& args, const char* context, const char* refused);

// Writes each unit into unit_folder(system), making the folder when it is
// missing; returns the paths written. Throws EFileWriteError.
std::vector<QByteArray> write_unit_files(bool system, const std::vector<UnitFile>& units);

// Removes those of the units (names in unit_folder(system)) that are
// there; returns the paths removed. Throws Exception naming a file that
// cannot be removed.
std::vector<QByteArray> remove_unit_files(bool system, const std::vector<QByteArray>& names);

// The user whose manager runs the units (for loginctl enable-linger).
QString unattended_user();

// Whether the user's manager runs without a login (loginctl's Linger).
bool user_lingers();

// A unit as its file and the manager have it.
struct UnitState {
    QString unit;         // zelta-control-schedule.timer
    bool written = false; // its file is where the manager reads it
    QString enabled;      // the manager's UnitFileState (enabled, disabled, static...)
    QString active;       // the manager's ActiveState (active, inactive, failed, activating...)
    QString sub;          // the manager's SubState (running, auto-restart, dead...)
    bool enabled_now() const;
};

// Units as the manager says they are (not as the files suggest), asked in
// one systemctl call.
struct ServiceState {
    bool system = false;
    bool manager = false;         // a service manager answered
    std::string no_manager;       // why none answered, in plain words
    std::vector<UnitState> units; // in the order asked for
    bool lingers = true;          // the user's manager runs without a login
};
ServiceState read_service_state(bool system, const std::vector<QByteArray>& unit_names);

} // namespace zelta
