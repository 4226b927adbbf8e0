#pragma once
// The broker's client as the bridge and the window's connection test set
// it up (MQTT 3.1.1, the user and password, TLS with the broker's
// certificate always checked, the bridge's will), and what went wrong
// with a connection in plain words, in the catalogue's language (the
// window's; English for zeltactl).
#include "signs/mqttsettings.h"

#include <string>

struct mosquitto;

namespace zelta {

enum class MqttClientRole {
    // The settings' client id (required) with a session the broker keeps,
    // and the will "offline" on P/bridge/available.
    Bridge,
    // A client id of the broker's choosing (one of the settings' would throw
    // a running bridge off the broker) and no will: it only looks.
    Test,
};

// A client for the settings; callbacks get `object`. Throws EMqttSettings
// saying why it cannot be made. The caller destroys it.
mosquitto* new_mqtt_client(const MqttSettings& settings, const std::string& password, MqttClientRole role, void* object);

// The broker's answer to a connect (CONNACK's code, not 0) in plain words.
std::string mqtt_refusal_words(int connack);
// Whether the broker's answer means the user name or password will not do
// (Debian 12's mosquitto answers a wrong password with 5, "not authorised").
bool mqtt_refused_credentials(int connack);

// What the TLS library found wrong with a secure connection: libmosquitto
// tells it only in its log, so its log callback hands each line to
// note_mqtt_log(), which reads the certificate's verification from the
// connection while it is still there.
struct MqttTlsFailure {
    bool failed = false;
    bool other_host = false; // the certificate names another host
    long verify = 0;         // OpenSSL's verification result (X509_V_OK: not the certificate)
    std::string detail;      // OpenSSL's words
};
// True when the line completes a failure (then in `into`); call it from
// the client's log callback.
bool note_mqtt_log(mosquitto* m, int level, const char* line, MqttTlsFailure& into);
// Whether trying again cannot mend it: a certificate no authority we trust
// signed, or one for another host, is refused the same way every time. An
// expired one may be renewed, a clock set right: those are tried again.
bool mqtt_tls_failure_lasts(const MqttTlsFailure& tls);

// Why a connection could not be made or was lost: libmosquitto's rc, the
// errno it left (for MOSQ_ERR_ERRNO), and for a TLS failure what the TLS
// library found, the CA file (empty: the system's authorities) named when
// the certificate is not trusted; host and port name the broker.
std::string mqtt_connection_words(int rc, int system_error, const std::string& host, int port,
                                  const MqttTlsFailure& tls = {}, const QByteArray& ca_file = {});

// One connect and disconnect with the settings, on the calling thread,
// given up after bound_ms. Never on the GUI thread: a name lookup alone
// may take seconds.
struct MqttTestResult {
    bool connected = false;
    std::string said; // what happened, in plain words
};
MqttTestResult test_mqtt_connection(const MqttSettings& settings, const std::string& password, int bound_ms);

} // namespace zelta
