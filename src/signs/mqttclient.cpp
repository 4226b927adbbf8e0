/*
 * Builds libmosquitto clients from the broker settings and turns their failures into sentences a
 * user can act on. A client comes out configured but unconnected, in one of two roles: the
 * long-lived bridge or a brief connection test. Facts about a TLS failure are gathered from the
 * library's log lines into an MqttTlsFailure, because return codes alone don't say what was wrong
 * with a certificate; the wording and the test of whether a failure will last both read that
 * record. The connection test runs the whole path: make a client, connect, pump the loop until a
 * CONNACK, an error or the deadline, then word the outcome.
 */
#include "signs/mqttclient.h"

#include <QFile>

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace zelta {

namespace {

constexpr const char* kContext = "zelta::Mqtt";

// libmosquitto keeps global state: set up once for the process.
void init_library()
{
    // mosquitto_lib_init is not thread safe, so call_once also makes a second thread wait until
    // the first has finished it.
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string broker_words(const std::string& host, int port) { return host + ":" + std::to_string(port); }

} // namespace

// The caller owns the returned client and must end it with mosquitto_destroy. The object pointer
// is what the library hands to each callback, so it has to outlive the client. Settings such as
// the will and TLS are made here because they must be in place before the connection starts.
mosquitto* new_mqtt_client(const MqttSettings& s, const std::string& password, MqttClientRole role, void* object)
{
    init_library();
    const bool bridge = role == MqttClientRole::Bridge;
    // A test goes without an id and lets one be generated: using the bridge's id would make the
    // broker throw off a bridge that is running.
    const QByteArray client_id = bridge ? s.client_id.toUtf8() : QByteArray();
    // libmosquitto accepts a missing id only with a clean session, which the bridge doesn't use;
    // checking first gives a clearer message than its invalid-argument error.
    if (bridge && client_id.isEmpty())
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "the bridge needs a client id")));
    // The bridge's session stays on the broker while it is away (clean
    // session off), so the commands published meanwhile wait for it.
    mosquitto* m = mosquitto_new(client_id.isEmpty() ? nullptr : client_id.constData(), !bridge, object);
    if (!m)
        throw EMqttSettings(message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "cannot make an MQTT client: %1"),
                                         {system_reason(errno)}));
    // The client is a bare pointer that nothing else frees, so it is destroyed before the throw.
    // The message is already built by then, as it is the argument.
    const auto fail = [m](const std::string& why) {
        mosquitto_destroy(m);
        throw EMqttSettings(why);
    };
    // Fixing the version at 3.1.1 also fixes the meaning of the CONNACK codes that
    // mqtt_refused_credentials compares.
    mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // Acknowledgements and states are small packets: held back for the
    // broker's delayed acknowledgement, each would wait up to 40 ms.
    mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
    // An empty password is passed as null, which sends the user name with no password field at
    // all. Without a user, any password is ignored.
    if (!s.user.isEmpty()
        && mosquitto_username_pw_set(m, s.user.toUtf8().constData(), password.empty() ? nullptr : password.c_str())
               != MOSQ_ERR_SUCCESS)
        fail(message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "the user name cannot be used")));
    const BrokerAddress broker = parse_broker_url(s.broker);
    if (broker.tls) {
        const QByteArray ca = s.ca_file;
        // One of the two places must be given: the named file alone, or the system's certificate
        // directory when none is named. The last three nulls mean that no client certificate is
        // offered.
        const int rc = mosquitto_tls_set(m, ca.isEmpty() ? nullptr : ca.constData(), ca.isEmpty() ? "/etc/ssl/certs" : nullptr,
                                         nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            fail(message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "TLS cannot be set up: %1"), {mosquitto_strerror(rc)}));
        mosquitto_tls_opts_set(m, 1, nullptr, nullptr); // the broker's certificate is always checked
    }
    // The will is what the broker publishes by itself if the bridge vanishes without a DISCONNECT.
    // It is retained, so later subscribers see it too; 7 is the length of "offline". With the
    // prefix "signs" the topic is "signs/bridge/available". A test sets none, so it cannot mark a
    // working bridge as offline.
    if (role == MqttClientRole::Bridge) {
        const QByteArray available = s.prefix.toUtf8() + "/bridge/available";
        mosquitto_will_set(m, available.constData(), 7, "offline", 1, true);
    }
    return m;
}

// In MQTT 3.1.1, 4 is a bad user name or password and 5 is not authorized.
bool mqtt_refused_credentials(int connack) { return connack == 4 || connack == 5; }

std::string mqtt_refusal_words(int connack)
{
    if (mqtt_refused_credentials(connack))
        return message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "The broker refused the user name or password"));
    return message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "The broker refused the connection: %1"),
                        {mosquitto_connack_string(connack)});
}

// Meant to be called from the log callback with each line. It returns true just for the line that
// completes a failure record; the host name line only sets a flag and returns false, so the same
// record must be passed again for the line that follows.
bool note_mqtt_log(mosquitto* m, int level, const char* line, MqttTlsFailure& into)
{
    if (level != MOSQ_LOG_ERR || !line)
        return false;
    if (std::strstr(line, "host name verification failed")) {
        into.other_host = true; // OpenSSL's error follows
        return false;
    }
    // The first of OpenSSL's queued errors: one failure, one report.
    if (std::strncmp(line, "OpenSSL Error[0]", 16) != 0)
        return false;
    const auto* ssl = static_cast<const SSL*>(mosquitto_ssl_get(m));
    into.failed = true;
    // Read while the connection's SSL object is still there. Without one, X509_V_OK stands for "no
    // certificate reason known", and the wording falls back on the detail text.
    into.verify = ssl ? SSL_get_verify_result(ssl) : X509_V_OK;
    into.other_host = into.other_host || into.verify == X509_V_ERR_HOSTNAME_MISMATCH
                      || into.verify == X509_V_ERR_IP_ADDRESS_MISMATCH;
    const char* colon = std::strrchr(line, ':');
    // Keeps what follows the last colon, less one leading space: "OpenSSL Error[0]:
    // error:0A000126:SSL routines::unexpected eof while reading" gives "unexpected eof while
    // reading". A line without a colon is kept whole.
    into.detail = colon ? std::string(colon + 1).substr(colon[1] == ' ' ? 1 : 0) : std::string(line);
    return true;
}

// True when trying again cannot be expected to help. Expired and not-yet-valid certificates count
// as passing, since a renewal or a corrected clock ends them, and so does a failure with no
// certificate reason, such as a handshake cut short.
bool mqtt_tls_failure_lasts(const MqttTlsFailure& tls)
{
    return tls.failed
           && (tls.other_host
               || (tls.verify != X509_V_OK && tls.verify != X509_V_ERR_CERT_HAS_EXPIRED
                   && tls.verify != X509_V_ERR_CERT_NOT_YET_VALID));
}

// system_error matters only for MOSQ_ERR_ERRNO, and tls and ca_file only for the two TLS codes.
std::string mqtt_connection_words(int rc, int system_error, const std::string& host, int port, const MqttTlsFailure& tls,
                                  const QByteArray& ca_file)
{
    const std::string where = broker_words(host, port);
    const std::string& tls_detail = tls.detail;
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        if (system_error == ECONNREFUSED)
            return message_text(kContext,
                                QT_TRANSLATE_NOOP("zelta::Mqtt", "The broker cannot be reached: nothing answers at %1 "
                                                                 "(no broker runs there, or a firewall refuses)"),
                                {where});
        return message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "The broker cannot be reached at %1: %2"),
                            {where, system_reason(system_error)});
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_LOOKUP:
        return message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "The broker's name %1 is not known here"), {host});
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        // From the most specific cause to the least: the wrong host, the dates, any other
        // verification error, then OpenSSL's own text. The date checks must precede the general
        // one, which would otherwise claim them as untrusted.
        if (tls.other_host)
            return message_text(kContext,
                                QT_TRANSLATE_NOOP("zelta::Mqtt", "The broker's certificate is for another host, not %1"),
                                {host});
        if (tls.verify == X509_V_ERR_CERT_HAS_EXPIRED)
            return message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "The broker's certificate has expired "
                                                                           "(or this computer's clock is wrong)"));
        if (tls.verify == X509_V_ERR_CERT_NOT_YET_VALID)
            return message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "The broker's certificate is not valid yet "
                                                                           "(or this computer's clock is wrong)"));
        if (tls.verify != X509_V_OK)
            return message_text(
                kContext,
                QT_TRANSLATE_NOOP("zelta::Mqtt", "The broker's certificate is not trusted: no authority in %1 signed it (%2)"),
                {ca_file.isEmpty() ? message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "the system's certificates"))
                                   : QFile::decodeName(ca_file).toStdString(),
                 X509_verify_cert_error_string(tls.verify)});
        // Typical of a TLS handshake sent to a plain MQTT port: the listener hangs up, or answers
        // with bytes that are no TLS record.
        if (tls_detail.find("unexpected eof") != std::string::npos || tls_detail.find("wrong version number") != std::string::npos)
            return message_text(kContext,
                                QT_TRANSLATE_NOOP("zelta::Mqtt", "The secure connection to %1 failed: the broker does not "
                                                                 "speak TLS there (mqtt:// rather than mqtts://?)"),
                                {where});
        if (!tls_detail.empty())
            return message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "The secure connection to %1 failed: %2"),
                                {where, tls_detail});
        return message_text(kContext,
                            QT_TRANSLATE_NOOP("zelta::Mqtt", "The secure connection to %1 failed: the broker's certificate "
                                                             "was not accepted, or the broker does not speak TLS there"),
                            {where});
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
    case MOSQ_ERR_KEEPALIVE:
        return message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "The connection to %1 was lost"), {where});
    case MOSQ_ERR_CONN_REFUSED:
        return message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "The broker refused the connection"));
    default:
        return message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "The connection to %1 failed: %2"),
                            {where, mosquitto_strerror(rc)});
    }
}

MqttTestResult test_mqtt_connection(const MqttSettings& settings, const std::string& password, int bound_ms)
{
    // Written by the callbacks, which run inside mosquitto_loop on this same thread, so no lock is
    // needed. It is declared before the client and outlives it.
    struct State {
        bool answered = false;
        int connack = -1;
        MqttTlsFailure tls;
    } state;
    MqttTestResult out;
    BrokerAddress broker;
    mosquitto* m = nullptr;
    try {
        broker = parse_broker_url(settings.broker);
        m = new_mqtt_client(settings, password, MqttClientRole::Test, &state);
    } catch (const Exception& e) {
        out.said = e.message();
        return out;
    }
    mosquitto_connect_callback_set(m, [](mosquitto*, void* obj, int rc) {
        auto* st = static_cast<State*>(obj);
        st->answered = true;
        st->connack = rc;
    });
    mosquitto_log_callback_set(m, [](mosquitto* client, void* obj, int level, const char* line) {
        auto* st = static_cast<State*>(obj);
        // Keeps the first failure: later error lines must not overwrite its reason.
        if (!st->tls.failed)
            note_mqtt_log(client, level, line, st->tls);
    });
    // A recorded TLS failure outranks the return code, which may be a general one. The error
    // number comes in as an argument, so mosquitto_destroy cannot change it before it is worded.
    const auto finish = [&](int rc, int err) {
        out.said = mqtt_connection_words(state.tls.failed ? MOSQ_ERR_TLS : rc, err, broker.host, broker.port, state.tls,
                                         settings.ca_file);
        mosquitto_destroy(m);
        return out;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(bound_ms);
    int rc = mosquitto_connect_async(m, broker.host.c_str(), broker.port, 10);
    if (rc != MOSQ_ERR_SUCCESS)
        return finish(rc, errno);
    while (!state.answered) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            mosquitto_destroy(m);
            // Rounds up to whole seconds: 2500 ms gives 3499 / 1000 = 3, and 5000 ms stays 5.
            out.said = message_text(kContext,
                                    QT_TRANSLATE_NOOP("zelta::Mqtt", "The broker cannot be reached: %1 did not answer within %2 s"),
                                    {broker_words(broker.host, broker.port), std::to_string((bound_ms + 999) / 1000)});
            return out;
        }
        // Waits at most 100 ms a pass, or less near the end: with 30 ms left it waits 30, so the
        // deadline is noticed promptly.
        rc = mosquitto_loop(m, int(std::min<long long>(left.count(), 100)), 1);
        if (rc == MOSQ_ERR_CONN_LOST || rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_PROTOCOL) {
            if (state.tls.failed)
                return finish(MOSQ_ERR_TLS, 0);
            mosquitto_destroy(m);
            out.said = message_text(kContext,
                                    QT_TRANSLATE_NOOP("zelta::Mqtt", "The connection to %1 was closed before the broker answered "
                                                                     "(is it an MQTT broker, and does it want TLS: mqtts://?)"),
                                    {broker_words(broker.host, broker.port)});
            return out;
        }
        // Once the broker has answered, its CONNACK code explains more than the loop's error, so
        // the loop just ends and the code is worded below.
        if (rc != MOSQ_ERR_SUCCESS && !state.answered)
            return finish(rc, errno);
    }
    if (state.connack != 0) {
        out.said = mqtt_refusal_words(state.connack);
    } else {
        out.connected = true;
        out.said = message_text(kContext, QT_TRANSLATE_NOOP("zelta::Mqtt", "Connected to %1: the broker accepts these settings."),
                                {broker_words(broker.host, broker.port)});
        mosquitto_disconnect(m);
        mosquitto_loop(m, 100, 1); // the DISCONNECT on its way
    }
    mosquitto_destroy(m);
    return out;
}

} // namespace zelta
