#pragma once
// What each sign shows, as the last send to it left it: one record file a
// sign, written by every sender (the window, zeltactl, the schedule) before
// the first byte ("sending") and at the end (what the sign shows whole, or
// how far an incomplete send got). A send killed on the way leaves
// "sending", which reads as unknown: the schedule then sends again.
//
// The user's signs keep their records in $XDG_STATE_HOME/zelta-control/signs
// (~/.local/state/... when unset), the machine's in
// /var/lib/zelta-control/signs (ZELTA_SYSTEM_STATE_DIR replaces
// /var/lib/zelta-control), where the system's service keeps its state.
// Each file is changed under a lock and written atomically.
#include "signs/signs.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <string>

namespace zelta {

// Who sent.
enum class SendSource { Window, Zeltactl, Schedule, Urgent, Mqtt };
// How a sign stands.
enum class SignState { Unknown, Shows, Incomplete, Sending };
// How the last attempt ended (a send that never reached the sign, busy,
// failed before the first byte or refused, leaves the state as it was).
enum class SendResultKind { None, Sent, Incomplete, Failed, Sending, Busy, Refused };

struct SignRecord {
    QString sign;
    SignState state = SignState::Unknown;
    SendSource source = SendSource::Zeltactl;
    QByteArray playlist; // absolute path; empty for entries without a file
    int entries = 0;     // in the playlist
    int sent = 0;        // entries that went out whole (Incomplete)
    QByteArray digest;   // hex SHA-256 of the bytes on the line
    QDateTime at;        // Shows: since; Incomplete: when it ended; Sending: when it began
    QString reason;      // Unknown or Incomplete: why, in plain words
    bool never_sent = false; // Unknown: no send to the sign was ever recorded
    SendResultKind result = SendResultKind::None;
    QString error;       // the last attempt's failure, when it failed
    QDateTime result_at;
    QDateTime urgent_until; // an urgent message shown until then (invalid: none)

    // The sign shows exactly these bytes of that file, whole.
    bool shows(const QByteArray& path, const QByteArray& bytes_digest) const;
};

const char* source_key(SendSource source);
const char* result_key(SendResultKind result);

QByteArray sign_record_folder(SignPlace place);
// The record's file. The name is the sign's (with "/", "%", "." and bytes
// outside printable ASCII written %XX) when that fits a file name; a longer
// one is cut and ends in a digest of the whole name, so any name fits.
QByteArray sign_record_path(const QString& sign, SignPlace place);

// The sign's record; state Unknown (with a reason) when there is none, it
// cannot be read or it belongs to another name.
SignRecord read_sign_record(const QString& sign, SignPlace place);

// Reads, changes and writes the record under its lock, so that two
// writers never lose each other's change. Throws EIniFileException when it
// cannot be written.
void update_sign_record(const QString& sign, SignPlace place, const std::function<void(SignRecord&)>& change);

// The hex SHA-256 of a byte stream.
QByteArray stream_digest(const std::string& stream);

} // namespace zelta
