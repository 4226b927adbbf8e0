#pragma once
// Urgent messages: a programme that a sign shows until a set end, whatever
// its schedule says, and that then gives way to the schedule again.
//
// The end is kept in the sign's record (urgent_until), the programme as
// it went out (fitted or not) in a playlist file of the state folder, one
// a sign, so that apply can send it again after a failed send. A newer
// message replaces the file and the end whole. A message whose end has
// passed is in force nowhere, whatever the files still hold.
#include "model/playlist.h"
#include "signs/signrecord.h"
#include "signs/signs.h"

#include <QByteArray>
#include <QStringView>
#include <QTimeZone>

#include <cstdint>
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

} // namespace zelta
