#pragma once
// The MQTT bridge (zeltactl mqtt) as a systemd service,
// zelta-control-mqtt.service: the user's manager runs it with the user's
// signs and mqtt.ini, the system's manager (system = true) with the
// machine's. Restarted always, the bridge's log in the journal. Shared by
// 'zeltactl mqtt install|uninstall|status' and the window's Remote
// Control dialog. Every failure is an Exception whose message says why in
// plain words, in the catalogue's language.
#include "signs/systemd.h"

#include <QByteArray>

#include <string>
#include <vector>

namespace zelta {

inline constexpr char kMqttUnitName[] = "zelta-control-mqtt.service";

// The unit as install would write it, program being the zeltactl it runs
// (an absolute path). Refuses, writing nothing: when there is no mqtt.ini,
// or its settings cannot be used (no broker, a password file that the
// service's user cannot read or that others can, a CA file that cannot be
// read), or a path or variable cannot be named in a unit.
UnitFile planned_mqtt_unit(bool system, const QByteArray& program);

// Writes the unit, reloads the manager, enables it and (re)starts the
// bridge, so that new settings take hold. Returns the path written. When
// the manager refuses or does not answer, takes back what it wrote (the
// unit from before, if there was one, is put back) and throws.
QByteArray install_mqtt_service(const UnitFile& unit, bool system);

// Stops and disables the bridge and removes its unit; returns the paths
// removed (none: nothing was installed).
std::vector<QByteArray> uninstall_mqtt_service(bool system);

// Whether the bridge runs as a service, as the manager says (one
// systemctl call), not as the unit file suggests. units holds the one unit.
struct MqttServiceState : ServiceState {
    bool installed() const; // the unit is written where the manager reads it
    bool runs() const;      // written, enabled and active
    // What keeps it from running, in plain words ("the bridge's service is
    // not installed", "... is started again and again after failing: see
    // journalctl ..."); empty when it runs.
    std::string missing() const;
};
MqttServiceState read_mqtt_service_state(bool system);

} // namespace zelta
