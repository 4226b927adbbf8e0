#pragma once
// Schedules: which playlist each sign should show at a given time.
//
// A rule covers days of the week, a time window of the local wall clock
// and optionally a range of dates. A window whose end is not after its
// start runs past midnight and belongs to the day it starts (22:00-06:00
// on Friday ends on Saturday morning; 00:00-00:00 is the whole day). A
// wall-clock time that the clock skips (spring forward) is taken as the
// moment of the change; one that comes twice (fall back), as the first.
//
// Dates hold once (2026-12-24..2026-12-26) or every year (12-24..12-26,
// also across New Year: 12-31..01-01; 02-29 holds in leap years only).
//
// Precedence: a rule with dates wins over rules without; otherwise the rule
// listed later wins. Rules are kept in that order (undated first), so that
// their numbers read as precedence: a higher number wins. Where no rule
// covers the time, the sign's default playlist is due, or nothing.
//
// Times are seconds since the epoch; the zone is given, so that tests can
// choose one and the programs take the system's.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringView>
#include <QTimeZone>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace zelta {

struct ScheduleRule {
    uint8_t days = 0x7F; // bit 0 Monday ... bit 6 Sunday
    int from = 0;        // minutes after midnight, 0 to 1439
    int to = 0;          // 0 to 1440 (24:00); not after from: past midnight
    QDate first, last;   // both null: every date
    bool yearly = false; // first and last count by month and day only (kept in 2000, a leap year)
    bool every_sign = false; // one of the rules for every sign, not the sign's own
    QByteArray playlist; // absolute path, as bytes
    bool fit = false;    // texts fitted to the display before sending
    bool as_is = false;  // sent even when the programme would break

    bool dated() const { return first.isValid(); }
    bool operator==(const ScheduleRule&) const = default;
};

struct SignSchedule {
    QString sign;
    std::vector<ScheduleRule> rules; // in precedence order
    QByteArray default_playlist;     // empty: nothing outside the rules
    bool default_every_sign = false; // the default is the one for every sign

    // Adds a rule where its precedence puts it: after every rule of its
    // kind (dated rules after undated). Returns its index.
    int add_rule(ScheduleRule rule);
};

// "daily", or day names of three letters in lists
// with "," and ranges with "-" ("mon-fri", "sat,sun", "fri-mon").
std::optional<uint8_t> parse_days(QStringView text);
// The shortest of those spellings: "daily", "mon-fri", "mon,wed,sat,sun".
QString days_text(uint8_t days);
// The days (bit 0 Monday) as runs of weekdays in a row, Monday first, each
// run its first day's name, and its last after "," (two days) or `range`
// (more), the runs joined by ",": names "mon".."sun" and range "-" give
// "mon-fri,sun". No days give "".
QString weekday_runs(uint8_t days, const std::array<const char*, 7>& names, const char* range);
// "HH:MM" (H:MM too); with allow_24, "24:00" as 1440.
std::optional<int> parse_clock(QStringView text, bool allow_24 = false);
QString clock_text(int minutes);
// "YYYY-MM-DD..YYYY-MM-DD" (the first not after the last), or one date.
bool parse_dates(QStringView text, QDate& first, QDate& last);
// That, or "MM-DD..MM-DD" (or one "MM-DD") for every year, into the rule's
// first, last and yearly.
bool parse_dates(QStringView text, ScheduleRule& rule);
QString dates_text(const ScheduleRule& rule);
// Whether the rule's dates hold day, its weekdays aside (no dates: always).
bool dates_hold(const ScheduleRule& rule, QDate day);

// Who is due: a rule's index, kDefault for the default playlist, kNothing.
inline constexpr int kDefault = -1;
inline constexpr int kNothing = -2;

// The instant at which the wall clock of zone first reads date and minutes
// (0 to 1440); a reading the clock skips gives the moment of the change.
int64_t wall_to_instant(const QTimeZone& zone, QDate date, int minutes);

// One stretch of time with one due playlist: [from, to).
struct ScheduleSegment {
    int64_t from = 0;
    int64_t to = 0;
    int due = kNothing;
};

// The schedule resolved over [from, to): stretches in order, neighbours
// with the same due merged, covering the whole span.
std::vector<ScheduleSegment> schedule_timeline(const SignSchedule& schedule, int64_t from, int64_t to,
                                               const QTimeZone& zone);

struct ScheduleDue {
    int due = kNothing;
    std::optional<int64_t> until; // when that ends; none: never
    // The playlist due (empty for nothing).
    QByteArray playlist;
};

// What is due at instant t, and until when.
ScheduleDue schedule_due(const SignSchedule& schedule, int64_t t, const QTimeZone& zone);

// Whether a rule can still take effect after now: a rule with dates may
// hold none of its days (Monday only, on a Thursday), or lie in the past.
enum class RuleReach { Ahead, NoDayInDates, Past };
RuleReach rule_reach(const ScheduleRule& rule, int64_t now, const QTimeZone& zone);

// The instant that starts date in zone (its first wall-clock minute).
int64_t day_start(const QTimeZone& zone, QDate date);
// Local date and "HH:MM" of an instant.
QDateTime local_time(const QTimeZone& zone, int64_t t);

} // namespace zelta
