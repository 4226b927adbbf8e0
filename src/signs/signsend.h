#pragma once
// A send to named signs, as every sender makes it (the window, zeltactl,
// the schedule, and what comes later): one sender a sign at a time, the
// sign's record marked "sending" before the first byte, the send (each
// sign on a thread of its own), and the record of how it ended.
//
// A local port keeps other senders out by its own lock (link/comport.h); a
// network sign has a lock file of its address in a place that every user
// shares (/run/lock; ZELTA_LOCK_DIR replaces it), taken for the whole send.
#include "link/multisend.h"
#include "signs/signrecord.h"
#include "signs/signs.h"

#include <QByteArray>

#include <functional>
#include <string>
#include <vector>

class ComPort;

namespace zelta {

struct SignTarget {
    Sign sign;
    const Playlist* playlist = nullptr;
    QByteArray path; // the playlist's absolute file path; empty for entries without a file
};

struct SignSendEnd {
    SignOutcome outcome;
    // Sent, Incomplete, Failed (nothing reached the sign) or Busy (another
    // sender holds it).
    SendResultKind result = SendResultKind::Failed;
    std::string error;          // why, when not Sent
    std::string record_problem; // the record could not be written (the send stands)
};

// How long after connecting a device server may close the connection and
// count as refusing a second user (busy) rather than failing.
inline constexpr int kBusyCloseMs = 1000;

// Sends each target its playlist, all at once; calls progress(target,
// index, count) and done(target, end) as in link/multisend.h. Returns once
// every sign has ended.
void send_to_named_signs(const std::vector<SignTarget>& targets, SendSource source, const SendStop& stop,
                         const std::function<void(int target, int index, int count)>& progress,
                         const std::function<void(int target, const SignSendEnd& end)>& done);

// The same for one sign over a port the caller owns and holds open (the
// window's); the port is left as it is.
// Blocks until the send ends; progress comes on the calling thread.
SignSendEnd send_to_sign_on(ComPort& port, const SignTarget& target, SendSource source, const SendStop* stop,
                            const std::function<void(int index, int count)>& progress);

// The sign whose port is this one: the same name, the same device file or
// the same network address. nullptr when none is.
const Sign* sign_of_port(const SignBook& book, const QByteArray& port);

// The lock file of a network address (host and port, either kind).
QByteArray network_lock_file(const QByteArray& address);

} // namespace zelta
