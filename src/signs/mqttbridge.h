#pragma once
// The MQTT bridge: commands from a broker sent to the signs through the
// one send to named signs (signs/signsend.h), and each sign's record
// published back, retained, whoever sent. One worker a sign: signs are
// sent to at once, a sign that is sending keeps the newest command for
// after its send (earlier ones waiting are replaced, and say so).
//
// Topics under the prefix P, for each sign's id (signs/signid.h) or "all":
//   P/<id>/text/set      UTF-8 text, a line an entry
//   P/<id>/playlist/set  a playlist as JSON (files/playlistjson.h)
//   P/<id>/resend        the due playlist now, as apply --force (signs/apply.h)
//   P/<id>/urgent/set    {"text": "..." | "texts": [...], "for": "30m" | "until": "14:00"}
//   P/<id>/urgent/clear  ends the urgent message
//   P/<id>/state, P/<id>/text, P/bridge/available  (published, retained)
// and, unless the discovery prefix is empty, Home Assistant's discovery
// configs of each sign under D/<component>/<node>/<id>/config (node: the
// prefix as an id), an empty one for a sign that is gone.
#include "model/playlist.h"
#include "signs/mqttsettings.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <string>

namespace zelta {

// What happens to texts the display cannot show as they are.
enum class BridgeFit { Fit, Refuse, AsIs };

struct MqttBridgeOptions {
    MqttSettings settings;
    std::string password; // read from the password file; empty without a user
    BridgeFit fit = BridgeFit::Fit;
    // A line for the log (standard error): called from the bridge's threads,
    // one at a time.
    std::function<void(const std::string&)> log;
    std::string version; // the program's, for the devices of the discovery
    // Whose bridge it is (the user's or the machine's), for the client id
    // when the settings give none.
    SignPlace place = SignPlace::User;
};

// Payloads larger than this are refused unread.
inline constexpr int kMaxMqttPayload = 64 * 1024;

class MqttBridge {
public:
    explicit MqttBridge(MqttBridgeOptions options);
    ~MqttBridge();
    MqttBridge(const MqttBridge&) = delete;
    MqttBridge& operator=(const MqttBridge&) = delete;

    // Connects (again and again, waiting 1 s growing to 30 s between tries)
    // and serves until stopping() says so, or the broker refuses the
    // credentials. Returns 0 when stopped, 1 on a failure that ends the
    // bridge (error() says it).
    // The broker keeps the bridge's session while it is away: commands it
    // was given meanwhile come when the bridge connects again, and only the
    // newest for each sign is sent. Another client connecting with the
    // bridge's id throws it off; a bridge thrown off again and again just
    // after connecting ends (1), saying so, rather than fight.
    int run(const std::function<bool()>& stopping);
    std::string error() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The playlist of a text/set payload: each line an entry (blank lines
// left out), the text taken as UTF-8 and put into the code page. Empty
// error: fine.
Playlist playlist_of_text(const QByteArray& payload, std::string& error);

} // namespace zelta
