/*
 * Works out which playlist is due at a given time, and converts the days, clock times and dates of
 * rules from and to text. Rules are first laid out as windows of real instants, one for each date
 * they apply on; a timeline then cuts the span at the windows' ends and asks which rule wins in
 * each piece. schedule_due walks such timelines forward until the answer changes. Rule indexes
 * double as precedence, so the rules must stay in the order add_rule gives them.
 */
#include "signs/schedule.h"

#include <QDateTime>

#include <algorithm>
#include <array>

namespace zelta {

namespace {

constexpr std::array<const char*, 7> kDayNames = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr int64_t kDay = 86400;

int day_index(QStringView name)
{
    for (int i = 0; i < 7; ++i)
        if (name.compare(QLatin1String(kDayNames[size_t(i)]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool applies_on(const ScheduleRule& rule, QDate day)
{
    return (rule.days & (1u << (day.dayOfWeek() - 1))) && dates_hold(rule, day);
}

} // namespace

bool dates_hold(const ScheduleRule& rule, QDate day)
{
    if (!rule.dated())
        return true;
    if (!rule.yearly)
        return day >= rule.first && day <= rule.last;
    // Month and day as one number, the year left out: 12-31 is 1231 and 01-01 is 101. There a > b,
    // so a day holds from 1231 up or up to 101.
    auto key = [](QDate d) { return d.month() * 100 + d.day(); };
    const int k = key(day), a = key(rule.first), b = key(rule.last);
    return a <= b ? k >= a && k <= b : k >= a || k <= b; // 12-31..01-01 spans New Year
}

namespace {

struct Occurrence {
    int64_t from, to;
    int rule;
};

// Higher wins: dated over undated, then the later rule.
int precedence(const SignSchedule& s, int rule)
{
    // The bonus of 16777216 lies above any index of fewer rules than that, so dated rule 0 still
    // beats undated rule 5.
    return (s.rules[size_t(rule)].dated() ? 1 << 24 : 0) + rule;
}

std::vector<Occurrence> occurrences(const SignSchedule& s, QDate first_day, QDate last_day, const QTimeZone& zone)
{
    std::vector<Occurrence> found;
    for (QDate day = first_day; day <= last_day; day = day.addDays(1)) {
        for (size_t i = 0; i < s.rules.size(); ++i) {
            const ScheduleRule& r = s.rules[i];
            if (!applies_on(r, day))
                continue;
            const int64_t start = wall_to_instant(zone, day, r.from);
            // 22:00-06:00 has to 360 below from 1320, so its end is read on the next date. A to of
            // 1440 stays on this date, and wall_to_instant carries it to the next midnight.
            const int64_t end = r.to > r.from ? wall_to_instant(zone, day, r.to)
                                              : wall_to_instant(zone, day.addDays(1), r.to);
            // A window wholly inside the hour a clock change skips has both ends at the change,
            // and so is dropped.
            if (end > start)
                found.push_back({start, end, int(i)});
        }
    }
    return found;
}

int resolve(const SignSchedule& s, const std::vector<Occurrence>& occ, int64_t t)
{
    int best = -1;
    for (const Occurrence& o : occ)
        if (o.from <= t && t < o.to && (best < 0 || precedence(s, o.rule) > precedence(s, best)))
            best = o.rule;
    if (best >= 0)
        return best;
    return s.default_playlist.isEmpty() ? kNothing : kDefault;
}

// The last date on which anything but the weekly pattern happens; dates
// every year: as far as one looks.
QDate last_dated_day(const SignSchedule& s, QDate today)
{
    QDate last;
    for (const ScheduleRule& r : s.rules) {
        const QDate end = r.yearly ? today.addYears(10) : r.last;
        if (r.dated() && (!last.isValid() || end > last))
            last = end;
    }
    return last;
}

} // namespace

int SignSchedule::add_rule(ScheduleRule rule)
{
    auto at = rules.end();
    if (!rule.dated())
        at = std::find_if(rules.begin(), rules.end(), [](const ScheduleRule& r) { return r.dated(); });
    // Taken before the insert, which may invalidate the iterator.
    const auto index = at - rules.begin();
    rules.insert(at, std::move(rule));
    return int(index);
}

std::optional<uint8_t> parse_days(QStringView text)
{
    if (text.compare(QLatin1String("daily"), Qt::CaseInsensitive) == 0)
        return uint8_t(0x7F);
    uint8_t days = 0;
    for (QStringView part : text.split(QLatin1Char(','))) {
        const auto dash = part.indexOf(QLatin1Char('-'));
        const int a = day_index(dash < 0 ? part : part.left(dash));
        const int b = dash < 0 ? a : day_index(part.mid(dash + 1));
        if (a < 0 || b < 0)
            return std::nullopt;
        // The end is tested after the bit is set, so a single day (a == b) sets one bit; fri-mon
        // sets 4, 5, 6 and 0, which is 0x71.
        for (int d = a;; d = (d + 1) % 7) { // fri-mon wraps over the weekend
            days |= uint8_t(1u << d);
            if (d == b)
                break;
        }
    }
    return days;
}

QString weekday_runs(uint8_t days, const std::array<const char*, 7>& names, const char* range)
{
    QStringList parts;
    for (int d = 0; d < 7;) {
        if (!(days & (1u << d))) {
            ++d;
            continue;
        }
        int e = d;
        // Runs do not wrap past Sunday: 0x71 comes out as "mon,fri-sun", which parse_days reads
        // back to the same bits.
        while (e + 1 < 7 && (days & (1u << (e + 1))))
            ++e;
        QString part = QLatin1String(names[size_t(d)]);
        if (e > d)
            part += QLatin1String(e == d + 1 ? "," : range) + QLatin1String(names[size_t(e)]);
        parts << part;
        d = e + 1;
    }
    return parts.join(QLatin1Char(','));
}

QString days_text(uint8_t days)
{
    days &= 0x7F;
    return days == 0x7F ? QStringLiteral("daily") : weekday_runs(days, kDayNames, "-");
}

std::optional<int> parse_clock(QStringView text, bool allow_24)
{
    const auto colon = text.indexOf(QLatin1Char(':'));
    if (colon < 1 || colon > 2 || text.size() != colon + 3)
        return std::nullopt;
    for (QChar c : text)
        if (c != QLatin1Char(':') && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return std::nullopt;
    const int h = text.left(colon).toInt();
    const int m = text.mid(colon + 1).toInt();
    if (m > 59 || h > 24 || (h == 24 && (m != 0 || !allow_24)))
        return std::nullopt;
    return h * 60 + m;
}

QString clock_text(int minutes)
{
    return QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

bool parse_dates(QStringView text, QDate& first, QDate& last)
{
    const auto dots = text.indexOf(QLatin1String(".."));
    auto date = [](QStringView t) {
        return t.size() == 10 ? QDate::fromString(t.toString(), Qt::ISODate) : QDate();
    };
    const QDate a = date(dots < 0 ? text : text.left(dots));
    const QDate b = dots < 0 ? a : date(text.mid(dots + 2));
    if (!a.isValid() || !b.isValid() || b < a)
        return false;
    // Set only once both dates are good, so a failed parse leaves the caller's values alone.
    first = a;
    last = b;
    return true;
}

bool parse_dates(QStringView text, ScheduleRule& rule)
{
    const auto dots = text.indexOf(QLatin1String(".."));
    const QStringView a = dots < 0 ? text : text.left(dots);
    const QStringView b = dots < 0 ? text : text.mid(dots + 2);
    // Both sides must have five characters to count as yearly; a mix such as 12-24..2026-12-26
    // goes to the full form, which fails since it wants ten on each side.
    if (a.size() != 5 || b.size() != 5) {
        if (!parse_dates(text, rule.first, rule.last))
            return false;
        rule.yearly = false;
        return true;
    }
    // A leap year, so that 02-29 is a day.
    auto day = [](QStringView t) { return QDate::fromString(QLatin1String("2000-") + t.toString(), Qt::ISODate); };
    const QDate first = day(a), last = day(b);
    // No test of the order here: last before first means a span across New Year.
    if (!first.isValid() || !last.isValid())
        return false;
    rule.first = first;
    rule.last = last;
    rule.yearly = true;
    return true;
}

QString dates_text(const ScheduleRule& rule)
{
    if (!rule.dated())
        return {};
    if (rule.yearly)
        return rule.first.toString(QStringLiteral("MM-dd")) + QLatin1String("..") + rule.last.toString(QStringLiteral("MM-dd"));
    return rule.first.toString(Qt::ISODate) + QLatin1String("..") + rule.last.toString(Qt::ISODate);
}

int64_t wall_to_instant(const QTimeZone& zone, QDate date, int minutes)
{
    // The reading taken as if it were UTC; the true instant is this less the zone's offset, which
    // is itself only known at the instant.
    const int64_t wall = QDateTime(date, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() + int64_t(minutes) * 60;
    auto offset_at = [&](int64_t t) {
        return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(t, Qt::UTC));
    };
    // The offsets a day either side cover any reading; each that holds at
    // the instant it gives is a true reading. The first one counts.
    const int before = offset_at(wall - kDay);
    const int after = offset_at(wall + kDay);
    // Going back from +2 h to +1 h, 02:30 is true as 00:30 and as 01:30 UTC; the smaller instant
    // is kept.
    std::optional<int64_t> found;
    for (const int o : {before, after})
        if (offset_at(wall - o) == o && (!found || wall - o < *found))
            found = wall - o;
    if (found)
        return *found;
    // Skipped: the change lies between the two readings.
    const int64_t earliest = wall - std::max(before, after);
    // Going from +1 h to +2 h at 01:00 UTC, 02:30 would be 00:30 or 01:30 UTC, and neither offset
    // holds there. The search starts at the earlier one, 00:30, and finds 01:00. One second is
    // taken off because nextTransition looks strictly after its argument.
    const QTimeZone::OffsetData change =
        zone.nextTransition(QDateTime::fromSecsSinceEpoch(earliest - 1, Qt::UTC));
    if (change.atUtc.isValid())
        return change.atUtc.toSecsSinceEpoch();
    // Reached when the zone gives no transition; the offset of the day before then serves.
    return wall - before;
}

std::vector<ScheduleSegment> schedule_timeline(const SignSchedule& s, int64_t from, int64_t to, const QTimeZone& zone)
{
    std::vector<ScheduleSegment> segments;
    if (to <= from)
        return segments;
    // A window that began the day before may still run at from.
    const QDate first_day = local_time(zone, from).date().addDays(-1);
    const QDate last_day = local_time(zone, to).date();
    const std::vector<Occurrence> occ = occurrences(s, first_day, last_day, zone);
    // Who is due can only change where a window starts or ends, so resolving each piece at its
    // first instant settles the whole piece.
    std::vector<int64_t> edges{from, to};
    for (const Occurrence& o : occ)
        for (const int64_t t : {o.from, o.to})
            if (t > from && t < to)
                edges.push_back(t);
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        const int due = resolve(s, occ, edges[i]);
        if (!segments.empty() && segments.back().due == due)
            segments.back().to = edges[i + 1];
        else
            segments.push_back({edges[i], edges[i + 1], due});
    }
    return segments;
}

ScheduleDue schedule_due(const SignSchedule& s, int64_t t, const QTimeZone& zone)
{
    ScheduleDue d;
    // A week at a time; past the last dated rule, a week without a change
    // means none ever comes. Dates far ahead are looked for no further than
    // ten years.
    constexpr int64_t kStep = 8 * kDay;
    const QDate today = local_time(zone, t).date();
    QDate horizon = last_dated_day(s, today);
    if (!horizon.isValid() || horizon < today)
        horizon = today;
    // Two days more, since a window on the last date may run into the day after. The further
    // kStep, eight days, then holds a whole round of the weekly pattern.
    horizon = std::min(horizon, today.addYears(10)).addDays(2);
    const int64_t horizon_end = day_start(zone, horizon) + kStep;
    for (int64_t from = t; from < horizon_end; from += kStep) {
        const auto segments = schedule_timeline(s, from, from + kStep, zone);
        if (from == t)
            d.due = segments.front().due;
        // Compared with what is due at t and not with the neighbour, so a change that falls
        // exactly between two steps is found too.
        for (const ScheduleSegment& seg : segments)
            if (seg.due != d.due) {
                d.until = seg.from;
                break;
            }
        if (d.until)
            break;
    }
    if (d.due >= 0)
        d.playlist = s.rules[size_t(d.due)].playlist;
    else if (d.due == kDefault)
        d.playlist = s.default_playlist;
    return d;
}

int64_t day_start(const QTimeZone& zone, QDate date)
{
    return wall_to_instant(zone, date, 0);
}

QDateTime local_time(const QTimeZone& zone, int64_t t)
{
    return QDateTime::fromSecsSinceEpoch(t, zone);
}

RuleReach rule_reach(const ScheduleRule& rule, int64_t now, const QTimeZone& zone)
{
    if (!rule.dated())
        return RuleReach::Ahead;
    if (rule.yearly) {
        // Within 28 years each month and day falls on every weekday, and 29
        // February comes.
        const QDate today = local_time(zone, now).date();
        for (QDate d = today; d < today.addYears(28); d = d.addDays(1))
            if (applies_on(rule, d))
                return RuleReach::Ahead;
        return RuleReach::NoDayInDates;
    }
    // Seven dates in a row hold every weekday.
    bool any = false;
    for (QDate d = rule.first; !any && d <= rule.last && d < rule.first.addDays(7); d = d.addDays(1))
        any = applies_on(rule, d);
    if (!any)
        return RuleReach::NoDayInDates;
    QDate last = rule.last;
    // A day was found above, so this walk back stops at or after it.
    while (!applies_on(rule, last))
        last = last.addDays(-1);
    // A window past midnight on the last date still counts: 22:00-06:00 is Ahead at 01:00 on the
    // morning after.
    const int64_t end = rule.to > rule.from ? wall_to_instant(zone, last, rule.to) : wall_to_instant(zone, last.addDays(1), rule.to);
    return end > now ? RuleReach::Ahead : RuleReach::Past;
}

} // namespace zelta
