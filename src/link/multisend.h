#pragma once
// One playlist to several signs at once: each on a thread of its own with
// a port of its own, so that a slow or failing sign holds up no other (a
// single sign goes on the caller's thread).
// Shared by zeltactl send --sign and the window's Send to All Signs.
#include "link/sender.h"
#include "model/errors.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelta {

struct SignOutcome {
    SendResult result;
    bool failed = false;
    std::string failure; // in plain words, when failed
    std::optional<EComPort> port_error; // when the port failed
    std::chrono::milliseconds took{0};
    // Every entry and the end byte went out.
    bool complete() const { return !failed && result.end == SendEnd::Complete; }
};

// Inside a catch block of a std::exception: the outcome failed, with the
// exception's plain words (and the port's error when the port failed).
void fail_outcome(SignOutcome& outcome);

// Calls sign_progress(sign, index, count) as a sign starts an entry and
// sign_done(sign, outcome) as it ends, on that sign's thread (at most one
// call at a time for all signs); returns once every sign has ended. stop
// ends every sign as Stop ends one.
void send_to_signs(const std::vector<QByteArray>& ports, const Playlist& playlist, const SendStop& stop,
                   const std::function<void(int sign, int index, int count)>& sign_progress,
                   const std::function<void(int sign, const SignOutcome& outcome)>& sign_done);
// The same with a playlist of its own for each sign (playlists[sign]);
// sign_opened(sign), when given, is called on the sign's thread once its
// port is open, before the first byte.
void send_to_signs(const std::vector<QByteArray>& ports, const std::vector<const Playlist*>& playlists,
                   const SendStop& stop, const std::function<void(int sign, int index, int count)>& sign_progress,
                   const std::function<void(int sign, const SignOutcome& outcome)>& sign_done,
                   const std::function<void(int sign)>& sign_opened = {});

// How a sign's send ended, as one line reads it after the sign's name:
// "sent 9 entries in 1:05 min", "stopped after 3 of 9 entries", or the failure.
std::string outcome_words(const SignOutcome& outcome);

} // namespace zelta
