#pragma once
// Urgent messages: a programme that a sign shows until a set end, whatever
// its schedule says, and that then gives way to the schedule again.
//
// The end is kept in the sign's record (urgent_until), the programme as
// it went out (fitted or not) in a playlist file of the state folder, one
// a sign, so that apply can send it again after a failed send. A newer
// message replaces the file and the end whole. A message whose end has
// passed is in force nowhere, whatever the files still hold.
#include "link/sender.h"
#include "model/playlist.h"
#include "signs/apply.h"
#include "signs/signrecord.h"
#include "signs/signs.h"

#include <QByteArray>
#include <QStringView>
#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelta {

// An urgent message ends at most this far ahead: a forgotten one would
// hold the sign for good.
inline constexpr int64_t kUrgentLongest = 7 * 86400;

// "15m", "2h", "1h30m": seconds, more than none. nullopt otherwise.
std::optional<int64_t> parse_urgent_duration(QStringView text);

// "YYYY-MM-DD HH:MM" (or a date alone: its start) on the local clock.
std::optional<int64_t> parse_local_time(QStringView text, const QTimeZone& zone);

// "HH:MM" (today, or tomorrow when it is not after now) or
// "YYYY-MM-DD HH:MM".
std::optional<int64_t> parse_urgent_until(QStringView text, int64_t now, const QTimeZone& zone);

// Why an end cannot be taken (empty when it can): past, or too far ahead.
QString urgent_end_problem(int64_t until, int64_t now);

// "14:00" on the day of now, "2027-01-05 14:00" on another.
QString urgent_when(int64_t t, int64_t now, const QTimeZone& zone);

// The file that keeps a sign's urgent programme.
QByteArray urgent_playlist_path(const QString& sign, SignPlace place);

struct UrgentMessage {
    QByteArray path; // the programme
    int64_t until = 0;
};

// The sign's message in force at now, as its record tells.
std::optional<UrgentMessage> urgent_in_force(const SignRecord& record, const Sign& sign, int64_t now);
std::optional<UrgentMessage> urgent_in_force(const Sign& sign, int64_t now);

// Keeps the programme for the sign (replacing any before it); its path.
// Throws Exception when it cannot be written.
QByteArray keep_urgent_programme(const Sign& sign, const Playlist& programme);

// Marks the sign's record urgent until then. A send of the kept programme
// as Urgent keeps the mark; any other send clears it. Throws
// EIniFileException when the record cannot be written.
void mark_urgent(const Sign& sign, int64_t until);

// Ends the sign's message: the mark and the programme go. Whether one was
// in force at now.
bool end_urgent(const Sign& sign, int64_t now);

// The ends still ahead of now of the signs' messages.
std::vector<int64_t> urgent_ends(const std::vector<Sign>& signs, int64_t now);

// Ends the messages of the signs whose end has passed by now (their marks
// and programmes go); whether there were any.
bool drop_ended_urgent(const std::vector<Sign>& signs, int64_t now);

// Writes the installed schedule's units again, so that its timer carries
// the ends now in force. False, with why, when no schedule is installed
// for that manager or the manager does not take them.
bool rewrite_schedule_units(bool system, const QByteArray& program, std::string& why);

// Sending and ending messages: what zeltactl urgent, the window and the
// bridge all call. Callable from any thread; the words are in the
// program's language (English where no translator is installed), UTF-8,
// without the sign's name (callers put it first).

// What happens to texts the display cannot show as they are.
enum class UrgentFit { Fit, Refuse, AsIs };

// Makes the programme what goes out: fitted, unless told otherwise. Whether
// its texts still break the programme (unless AsIs): then it is not sent.
bool urgent_programme_refused(Playlist& programme, UrgentFit fit);

struct UrgentOptions {
    int64_t now = 0;        // the time taken as now
    bool system = false;    // the system's manager's timer, for the machine's signs
    bool all_signs = false; // the signs are every sign (how to end them by hand says so)
    QByteArray program;     // the zeltactl that the schedule's service runs
};

enum class UrgentResult { Sent, Busy, Failed };

struct UrgentSignEnd {
    int sign = -1; // in the signs given
    UrgentResult result = UrgentResult::Failed;
    // "urgent message until 14:00", or why the sign did not get it and
    // that the schedule sends it again until then.
    QByteArray words;
    SendResult sent;    // what went out (after a stop: how much)
    bool marked = true; // the record holds the end (else apply will not send it again)
    std::vector<std::string> problems; // the record or the mark could not be written
};

// How the messages end.
struct UrgentTimer {
    std::vector<std::string> problems; // the installed timer could not be written again
    // Empty when the installed timer ends the messages; else that nothing
    // will end them unattended, and the command that ends them.
    QByteArray unattended;
};

// Sends the programme, as it goes out, to every sign at once as an urgent
// message until then: kept for apply, each sign marked (in force from now,
// also when its send fails or stops), sent through the one send as Urgent,
// then the timer's ends written again. done(end) as each sign ends, on the
// sending thread. Throws Exception, before anything is sent, when the
// programme cannot be kept.
UrgentTimer send_urgent(const std::vector<Sign>& signs, const Playlist& programme, int64_t until,
                        const UrgentOptions& options, const SendStop& stop,
                        const std::function<void(const UrgentSignEnd& end)>& done);

// What ending messages says, a sign at a time and in order.
struct UrgentClearSteps {
    // "urgent message ended", or "no urgent message" (ended false).
    std::function<void(int sign, bool ended, const QByteArray& words)> cleared;
    // The schedules were not read whole, or the sign is not in them.
    std::function<void(int sign, const std::string& problem)> problem;
    // The sign's apply: its step, and how a send of it ended.
    std::function<void(int sign, const ApplyStep& step)> planned;
    std::function<void(int sign, const ApplyStep& step, const ApplyEnd& end)> sent;
};

// Ends the signs' messages now: a sign's mark and programme go, and where
// one was in force, the sign gets its due playlist through the apply at
// once (or a step saying nothing is due); then the timer's ends are
// written again (no word of what ends nothing: nothing is in force).
UrgentTimer clear_urgent(const std::vector<Sign>& signs, const UrgentOptions& options, const SendStop& stop,
                         const UrgentClearSteps& steps);

} // namespace zelta
