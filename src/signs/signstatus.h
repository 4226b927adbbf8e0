#pragma once
// What a sign shows, in one sentence and as facts: its record (what the
// last send left) against its schedule (what is due, and what comes next).
// zeltactl sign status prints it; the window shows the same.
#include "signs/schedule.h"
#include "signs/signrecord.h"

#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

namespace zelta {

struct SignStatus {
    SignRecord record;
    // The schedule's: the playlist due now (empty: none), what comes next
    // and when (none when nothing changes).
    QByteArray due;
    QByteArray next;
    std::optional<int64_t> next_at;
    // The schedule's next run sends the due playlist, the sign not showing it whole.
    bool corrects = false;
    // An urgent message holds the sign until then (the schedule waits).
    std::optional<int64_t> urgent_until;
    // The last send failed or did not end (shown as a failure).
    bool failure = false;
    // "Shop window: shows lunch.zvl (3 entries) since 11:00, sent by the
    // schedule; next: open.zvl at 14:00", translated where the program has
    // a translation.
    QString words;
};

// schedule may be null (a sign without one). now and zone tell "11:00" from
// "2027-01-03 11:00".
SignStatus sign_status(const Sign& sign, const SignSchedule* schedule, int64_t now, const QTimeZone& zone);

// The status as one JSON object (the facts; words as "text").
QString sign_status_json(const SignStatus& status);

} // namespace zelta
