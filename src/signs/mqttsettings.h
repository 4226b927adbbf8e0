#pragma once
// The MQTT bridge's settings: mqtt.ini beside signs.ini (the user's or the
// machine's), one "[mqtt]" record, and the same options on the command
// line for one run. The password never lives in the file: only the path of
// a file that belongs to the user and that nobody else can read.
#include "model/errors.h"
#include "signs/signs.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace zelta {

class EMqttSettings : public Exception {
public:
    using Exception::Exception;
};

struct MqttSettings {
    QString broker;         // mqtt://HOST[:PORT] or mqtts://HOST[:PORT]
    QString user;
    QByteArray password_file;
    QByteArray ca_file;
    QString prefix = QStringLiteral("zelta");
    QString discovery_prefix = QStringLiteral("homeassistant");
    QString client_id;
};

struct BrokerAddress {
    std::string host;
    int port = 1883;
    bool tls = false;
};

// Throws EMqttSettings saying what is wrong with the URL.
BrokerAddress parse_broker_url(const QString& url);

// Why a topic prefix cannot be used (empty when it can): MQTT's wildcards,
// a leading or trailing "/", control characters.
std::string topic_prefix_problem(const QString& prefix);

QByteArray mqtt_settings_path(SignPlace place);
// The settings of the file (defaults where it says nothing; all defaults
// when there is no file). Throws EFileReadError, or EMqttSettings for a
// key it does not know or a password kept in it.
MqttSettings read_mqtt_settings(SignPlace place);
// Writes them under the file's lock.
void write_mqtt_settings(SignPlace place, const MqttSettings& settings);

// The bridge's client id when the settings give none. The broker keeps the
// bridge's session under it while the bridge is away, so it stays the same
// from run to run, and bridges of other machines, users or prefixes (or
// the machine's bridge and a user's) do not share it: two with one id
// would throw each other off the broker. Lower-case letters, digits and
// "-", at most 52 bytes (what brokers take beyond MQTT's 23 sure ones).
QString default_mqtt_client_id(SignPlace place, const QString& prefix);
// The same from its parts: the machine's id (/etc/machine-id, which tells
// apart two machines of one host name), the host name, the user (ignored
// for the machine's bridge) and the prefix.
QString mqtt_client_id_of(const QByteArray& machine, const QString& host, const QString& user, SignPlace place,
                          const QString& prefix);

// Whether the settings can be used as they stand; throws EMqttSettings.
void check_mqtt_settings(const MqttSettings& settings);

// The password: the file's first line. Refused unless the file is a
// regular file of this user that neither group nor others can read or
// write (the message names the file and its mode).
std::string read_password_file(const QByteArray& path);

} // namespace zelta
