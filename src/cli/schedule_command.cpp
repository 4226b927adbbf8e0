// zeltactl schedule: the playlist each sign shows by time of day, sent
// unattended by systemd timers.
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/findings.h"
#include "cli/json_playlist.h"
#include "files/fileio.h"
#include "files/playlistfile.h"
#include "link/comport.h"
#include "link/fit.h"
#include "link/multisend.h"
#include "link/sender.h"
#include "link/serialerrors.h"
#include "link/stream.h"
#include "signs/apply.h"
#include "signs/schedulefile.h"
#include "signs/scheduleinstall.h"
#include "signs/scheduleunits.h"
#include "signs/signrecord.h"
#include "signs/signsend.h"
#include "signs/rulecheck.h"
#include "signs/signstatus.h"
#include "signs/urgent.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zeltactl {
namespace {

// Keeps playlist rules for signs, works out which playlist is due at a given time, sends it, and
// manages the systemd units that do so unattended. cmd_schedule reads the arguments into one
// Options, checks them against a table of actions and calls the chosen function, whose return
// value is the exit code. Edits go through edit_schedule or edit_every_sign, which ask for the
// file to be written only when the change returned 0. The other actions that need the rules load a
// ScheduleBook, whose signs and schedules share one index. Rule numbers are shown from 1 and held
// as indices from 0.
const char kScheduleHelp[] =
    "Usage: zeltactl schedule add (SIGN | --all-signs [--system]) FILE --days DAYS\n"
    "                             --from HH:MM --to HH:MM [--dates FROM..TO]\n"
    "                             [--fit | --refuse | --as-is]\n"
    "       zeltactl schedule default (SIGN | --all-signs [--system]) (FILE | --none)\n"
    "       zeltactl schedule remove (SIGN | --all-signs [--system]) N\n"
    "       zeltactl schedule list [SIGN | --all-signs] [--json]\n"
    "       zeltactl schedule now [SIGN] [--at \"YYYY-MM-DD HH:MM\"] [--json]\n"
    "       zeltactl schedule week [SIGN] [--at YYYY-MM-DD]\n"
    "       zeltactl schedule apply [SIGN] [--at \"YYYY-MM-DD HH:MM\"] [--force] [--dry-run]\n"
    "       zeltactl schedule install [--system] [--dry-run]\n"
    "       zeltactl schedule uninstall [--system]\n"
    "       zeltactl schedule status [--system]\n"
    "\n"
    "The right playlist on each sign by time of day, sent by systemd timers.\n"
    "\n"
    "  --days DAYS    daily, or days as mon,tue,wed,thu,fri,sat,sun in lists\n"
    "                 and ranges: mon-fri, sat,sun\n"
    "  --from, --to   a window of the local wall clock; one that ends at or\n"
    "                 before its start runs past midnight and belongs to the\n"
    "                 day it starts (22:00-06:00); 00:00-00:00 is a whole day;\n"
    "                 --to 24:00 ends at midnight\n"
    "  --dates R      only on these dates: 2026-12-24..2026-12-26, or one date;\n"
    "                 every year: 12-24..12-26 (12-31..01-01 spans New Year;\n"
    "                 02-29 holds in leap years only)\n"
    "  --all-signs    the rules and default for every sign, also signs added\n"
    "                 later: the user's signs, or with --system the machine's\n"
    "  --fit          send the texts as 'zeltactl fit' makes them (the default\n"
    "                 of a new rule)\n"
    "  --refuse       send no programme whose texts would break it (what a rule\n"
    "                 kept without fit or as_is means)\n"
    "  --as-is        send texts that break the programme all the same\n"
    "  --at T         the time to look at instead of now; apply then sends as if\n"
    "                 it were that time (look ahead with --dry-run)\n"
    "  --force        send even when the sign already shows the playlist\n"
    "  --system       the system's systemd manager, for the machine's signs\n"
    "  --dry-run      install: print the units, each after a line '# PATH';\n"
    "                 apply: print which sign would get which playlist and why;\n"
    "                 change and send nothing\n"
    "  -h, --help     show this help\n"
    "\n"
    "A rule with dates wins over rules without; otherwise the rule listed\n"
    "later wins: rules are numbered in that order, and a higher number wins.\n"
    "Where no rule holds, the sign's default playlist is due, or nothing.\n"
    "A sign's rules include those for every sign, listed first of each kind:\n"
    "a sign's own rule wins over one for every sign, and a rule for every\n"
    "sign with dates wins over the sign's rules without; a sign's own default\n"
    "wins over the default for every sign.\n"
    "apply sends each sign the playlist due unless the sign's record says it\n"
    "shows exactly that, whole (see 'zeltactl sign status'): after a send by\n"
    "hand, a failed or an interrupted send, the due playlist goes out again.\n"
    "An urgent message in force (see 'zeltactl urgent') holds its sign: apply\n"
    "sends it nothing else until the end, and the message again if it failed.\n"
    "It exits with 0 when every due send succeeded, 75 when a sign was held by\n"
    "another sender (the service then tries again a minute later), 1 otherwise.\n"
    "install writes a service, a timer with one OnCalendar= for each change,\n"
    "and a path unit that starts an apply when the signs, the schedule or a\n"
    "playlist changes; run it again after changing the rules.\n"
    "status asks the service manager whether each unit is enabled and active;\n"
    "it exits with 3 when the schedule will not run.\n";

constexpr int kTempFail = 75; // EX_TEMPFAIL: systemd tries again
constexpr int kNotRunning = 3; // as systemctl is-active says of a unit that is not running

// Filled once by parse and only read afterwards. A string stays null until its option is read, and
// cmd_schedule takes a string that is not null as an option that was given.
struct Options {
    QString action;
    QStringList positional;
    QString days, from, to, dates, at;
    bool fit = false, refuse = false, as_is = false, json = false, force = false, system = false, dry_run = false,
         none = false, all_signs = false;
};

// Returns 2 so that a command can report and leave in one statement. parse ignores the value and
// signals the same thing with nullopt.
int usage(const QString& problem)
{
    std::fprintf(stderr, "zeltactl: schedule: %s\nTry 'zeltactl schedule --help'.\n", argument_bytes(problem).constData());
    return 2;
}

// The counterpart of usage for a well-formed command that cannot be carried out: it returns 1 and
// does not point to the help. Inside an edit that 1 also keeps the change from being written.
int failure(const std::string& message)
{
    print_failure("schedule", QByteArray::fromStdString(message));
    return 1;
}

void out(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
}

// Takes bytes and their length, so a path that is not valid UTF-8 goes out unchanged. out, in
// contrast, encodes a QString and stops at a NUL.
void out_bytes(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout); // the journal keeps each line as it comes
}

// "/a/b/c" gives "c". Without a slash lastIndexOf returns -1, so mid starts at 0 and the whole
// name comes back.
QByteArray file_name(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// For display only: paths are kept and compared as bytes, so decoding never alters the name that
// is stored.
QString path_text(const QByteArray& path) { return QFile::decodeName(path); }

// The result brings its own quotes, so the JSON templates put none around its marker. Day and
// clock texts go in without it and have their quotes in the template.
QString json_string(const QString& text)
{
    QString s;
    append_json_string(s, text);
    return s;
}

// Read on first use and then kept, so all times worked out in one run use the same zone.
const QTimeZone& zone()
{
    static const QTimeZone z = QTimeZone::systemTimeZone();
    return z;
}

// "YYYY-MM-DD HH:MM" (or a date alone: its start) as the local clock reads
// it; now without --at.
std::optional<int64_t> time_at(const QString& at)
{
    if (at.isEmpty())
        return QDateTime::currentSecsSinceEpoch();
    const QString text = at.trimmed();
    // The first ten characters have to be the date. Shorter text gets an invalid date and so ends
    // as nullopt instead of being matched in part.
    const QDate date = text.size() >= 10 ? QDate::fromString(text.left(10), Qt::ISODate) : QDate();
    if (!date.isValid())
        return std::nullopt;
    int minutes = 0;
    // In "2026-12-24 18:30" the separator is at index 10 and the clock starts at index 11. A T is
    // taken in place of the space, as in the times that the JSON of 'now' prints. A date alone
    // skips this and keeps minute 0.
    if (text.size() > 10) {
        const QChar sep = text[10];
        const auto clock = zelta::parse_clock(text.mid(11));
        if ((sep != QLatin1Char(' ') && sep != QLatin1Char('T')) || !clock)
            return std::nullopt;
        minutes = *clock;
    }
    return zelta::wall_to_instant(zone(), date, minutes);
}

// The default format is the one --at accepts, so a time printed with it can be given back to the
// command.
QString local_text(int64_t t, const char* format = "yyyy-MM-dd HH:mm")
{
    return zelta::local_time(zone(), t).toString(QLatin1String(format));
}

// due is an index into s.rules or a negative code, so s must be the schedule it was worked out
// from. Index 2 reads "rule 3", the number that list shows. For kNothing the result is empty, and
// callers test for that before they ask.
QString due_words(const zelta::SignSchedule& s, int due)
{
    if (due >= 0)
        return QString::fromLatin1(s.rules[size_t(due)].every_sign ? "rule %1, for every sign" : "rule %1").arg(due + 1);
    if (due == zelta::kDefault)
        return QString::fromLatin1(s.default_every_sign ? "default, for every sign" : "default");
    return {};
}

zelta::SignPlace place_of(const Options& o) { return o.system ? zelta::SignPlace::Machine : zelta::SignPlace::User; }

// Only reads the options; whether the action takes them is for cmd_schedule to check. A problem is
// printed by the callback at once, so the caller has nothing to add to a nullopt.
std::optional<Options> parse(const QStringList& args)
{
    Options o;
    // value(0) gives an empty string when there is no argument at all, where an index would be out
    // of range. cmd_schedule has a message of its own for an empty action.
    o.action = args.value(0);
    if (!read_options(args, 1,
                      {{"--days", &o.days}, {"--from", &o.from}, {"--to", &o.to}, {"--dates", &o.dates}, {"--at", &o.at}},
                      {{"--fit", &o.fit},
                       {"--refuse", &o.refuse},
                       {"--as-is", &o.as_is},
                       {"--json", &o.json},
                       {"--force", &o.force},
                       {"--system", &o.system},
                       {"--dry-run", &o.dry_run},
                       {"--none", &o.none},
                       {"--all-signs", &o.all_signs}},
                      o.positional, [](const QString& problem) { usage(problem); }))
        return std::nullopt;
    return o;
}

// The schedules of the signs asked for: one sign, or all of them.
std::optional<std::vector<int>> chosen(const zelta::ScheduleBook& book, const QString& sign)
{
    std::vector<int> which;
    // Callers pass positional.value(0), which is null when no SIGN was typed. The indices count
    // book.signs, and callers use them for book.schedules as well, so the two lists must keep the
    // same order. A book without signs gives an empty list, not nullopt, and is no failure.
    if (sign.isNull()) {
        for (std::size_t i = 0; i < book.signs.size(); ++i)
            which.push_back(int(i));
        return which;
    }
    const int i = book.index_of(sign);
    // The failure is printed here, so a caller that gets nullopt just returns 1.
    if (i < 0) {
        failure("no sign named \"" + sign.toStdString() + "\" (see 'zeltactl sign list')");
        return std::nullopt;
    }
    which.push_back(i);
    return which;
}

// Problems come along with a book that may still be usable in part. cmd_list, cmd_now, cmd_week
// and cmd_status print them after their own output, so that what could be read is shown first, and
// then return 1.
void print_problems(const zelta::ScheduleBook& book)
{
    for (const std::string& p : book.problems)
        print_failure("schedule", QByteArray::fromStdString(p));
}

// The schedule file of every sign of the place, changed by change and
// written back.
int edit_every_sign(zelta::SignPlace place, const std::function<int(zelta::SignSchedule&)>& change)
{
    // Kept outside the callback, which can only answer whether the file is to be written. A change
    // that returns anything but 0 leaves the file as it was, and its code becomes the exit code.
    int status = 0;
    zelta::ScheduleFile::edit(place, [&](zelta::ScheduleFile& file) {
        status = change(file.edit_every_sign());
        return status == 0;
    });
    return status;
}

// The sign's schedule file, changed by change (given the rules for every
// sign too) and written back.
int edit_schedule(const QString& sign, const std::function<int(zelta::SignSchedule&, const zelta::SignSchedule&)>& change)
{
    // The signs are loaded first to learn the place of this one: its rules are kept in the
    // schedule file of that same place. This is why --system is not needed, nor accepted, for a
    // single sign.
    const zelta::SignBook signs = zelta::load_signs();
    const zelta::Sign* found = signs.find(sign);
    if (!found)
        return failure("no sign named \"" + sign.toStdString() + "\" (see 'zeltactl sign list')");
    int status = 0;
    zelta::ScheduleFile::edit(found->place, [&](zelta::ScheduleFile& file) {
        // A copy, so the change can look at the rules for every sign while it alters the sign's
        // own entry in the same file object.
        const zelta::SignSchedule every = file.every_sign();
        status = change(file.edit(sign), every);
        if (status != 0)
            return false;
        // Looked up again after the change, since only the result counts. Once the last rule and
        // the default are gone the entry is dropped, so no sign with nothing to say stays in the
        // file.
        const zelta::SignSchedule* s = file.find(sign);
        if (s && s->rules.empty() && s->default_playlist.isEmpty())
            file.drop(sign);
        return true;
    });
    return status;
}

// A playlist named on the command line: absolute, and a file that reads.
std::optional<QByteArray> playlist_argument(const QString& file)
{
    // The path is stored in the rule and read later by a service that does not start in the user's
    // current folder, where a relative name would lead elsewhere.
    const QByteArray path = zelta::absolute_file_path(argument_bytes(file));
    if (const std::string why = zelta::playlist_path_problem(path); !why.empty()) {
        failure(why);
        return std::nullopt;
    }
    // Read in full only to find out that it can be; p is then discarded. What the rule keeps is
    // the path, not the contents.
    Playlist p;
    if (!zelta::read_playlist_file(path, p)) {
        failure("Unable to read " + path.toStdString() + ": " + zelta::not_regular_file_reason(path));
        return std::nullopt;
    }
    return path;
}

// number is what the user types for remove, so callers pass the index plus one. Negative widths
// pad on the right: days fill 15 columns and dates 22, which keeps the paths in one column. Longer
// text is not cut but pushes the path along.
QString rule_line(int number, const zelta::ScheduleRule& r)
{
    QString line = QStringLiteral("  %1  %2  %3-%4  %5  ")
                       .arg(number, 2)
                       .arg(zelta::days_text(r.days), -15)
                       .arg(zelta::clock_text(r.from), zelta::clock_text(r.to))
                       .arg(zelta::dates_text(r), -22);
    line += path_text(r.playlist);
    if (r.fit)
        line += QLatin1String("  (fit)");
    if (r.as_is)
        line += QLatin1String("  (as is)");
    if (r.every_sign)
        line += QLatin1String("  (every sign)");
    return line;
}

// Why a rule never takes effect from now on (empty when it does).
QString never_fires(const zelta::ScheduleRule& r)
{
    // Asked from the present moment, so a rule can change from Ahead to Past without being edited.
    // As an example of NoDayInDates, 2026-12-24..2026-12-25 is a Thursday and a Friday, which
    // leaves nothing for a rule on sat,sun.
    switch (zelta::rule_reach(r, QDateTime::currentSecsSinceEpoch(), zone())) {
    case zelta::RuleReach::NoDayInDates:
        return QStringLiteral("never fires: its dates (%1) hold none of its days (%2)")
            .arg(zelta::dates_text(r), zelta::days_text(r.days));
    case zelta::RuleReach::Past:
        return QStringLiteral("never fires again: its dates (%1) are past").arg(zelta::dates_text(r));
    case zelta::RuleReach::Ahead:
        break;
    }
    return {};
}

// Prints book.schedules, in which a sign's rules already include those for every sign, so the
// numbers are the ones remove takes for that sign. With --all-signs the shared rules are listed by
// themselves and numbered on their own.
int cmd_list(const Options& o)
{
    zelta::ScheduleBook book = zelta::load_schedules();
    std::optional<std::vector<int>> which;
    if (o.all_signs) {
        // The rules for every sign as such, numbered as remove --all-signs takes them.
        which.emplace();
        // The rules for every sign are appended to this local book as if they belonged to two more
        // signs, so the printing below needs no second form. The index is taken just before each
        // push_back: with three signs loaded, they become entries 3 and 4. The value of place also
        // serves as the index into book.every.
        for (const zelta::SignPlace place : {zelta::SignPlace::User, zelta::SignPlace::Machine}) {
            which->push_back(int(book.schedules.size()));
            book.schedules.push_back(book.every[int(place)]);
            book.schedules.back().sign = QLatin1String(place == zelta::SignPlace::User ? "Every sign" : "Every sign (machine)");
        }
    } else {
        which = chosen(book, o.positional.value(0));
    }
    if (!which)
        return 1;
    if (o.json) {
        // Missing values are written as null and not left out, namely the dates of an undated rule
        // and the default of a sign without one, so a reader finds the same members each time.
        QStringList signs;
        for (const int i : *which) {
            const zelta::SignSchedule& s = book.schedules[size_t(i)];
            QStringList rules;
            for (std::size_t n = 0; n < s.rules.size(); ++n) {
                const zelta::ScheduleRule& r = s.rules[n];
                rules << QStringLiteral("{\"rule\": %1, \"days\": \"%2\", \"from\": \"%3\", \"to\": \"%4\", \"dates\": %5, "
                                        "\"playlist\": %6, \"fit\": %7, \"as_is\": %8, \"every_sign\": %9}")
                             .arg(n + 1)
                             .arg(zelta::days_text(r.days), zelta::clock_text(r.from), zelta::clock_text(r.to),
                                  r.dated() ? json_string(zelta::dates_text(r)) : QStringLiteral("null"),
                                  json_string(path_text(r.playlist)), QLatin1String(r.fit ? "true" : "false"),
                                  QLatin1String(r.as_is ? "true" : "false"))
                             .arg(QLatin1String(r.every_sign ? "true" : "false"));
            }
            signs << QStringLiteral("{\"sign\": %1, \"default\": %2, \"rules\": [%3]}")
                         .arg(json_string(s.sign),
                              s.default_playlist.isEmpty() ? QStringLiteral("null") : json_string(path_text(s.default_playlist)),
                              rules.join(QLatin1String(", ")));
        }
        out(QStringLiteral("{\"signs\": [%1]}").arg(signs.join(QLatin1String(",\n  "))));
    } else {
        for (const int i : *which) {
            const zelta::SignSchedule& s = book.schedules[size_t(i)];
            out(s.sign);
            for (std::size_t n = 0; n < s.rules.size(); ++n)
                out(rule_line(int(n) + 1, s.rules[n]));
            // Column 60 is where rule_line starts its path: 4 for the number, then 17, 13 and 24
            // for days, clock and dates with the two spaces before each, and 2 more. A width
            // changed there has to be changed here too, or the default no longer lines up.
            if (!s.default_playlist.isEmpty())
                out(QStringLiteral("      default").leftJustified(60) + path_text(s.default_playlist)
                    + QLatin1String(s.default_every_sign ? "  (every sign)" : ""));
            if (s.rules.empty() && s.default_playlist.isEmpty())
                out(QStringLiteral("  no schedule"));
        }
    }
    print_problems(book);
    return book.problems.empty() ? 0 : 1;
}

// Answers from the rules and the time alone; what a sign really shows plays no part. Each chosen
// sign gets one line, or one JSON object.
int cmd_now(const Options& o)
{
    const auto t = time_at(o.at);
    if (!t)
        return usage(QStringLiteral("--at takes \"YYYY-MM-DD HH:MM\""));
    const zelta::ScheduleBook book = zelta::load_schedules();
    const auto which = chosen(book, o.positional.value(0));
    if (!which)
        return 1;
    QStringList json;
    for (const int i : *which) {
        const zelta::SignSchedule& s = book.schedules[size_t(i)];
        const zelta::ScheduleDue d = zelta::schedule_due(s, *t, zone());
        // Comes from the sign and not from its schedule, and does not alter d. Both are printed,
        // since the due playlist has to wait for the end of the message.
        const auto urgent = zelta::urgent_in_force(book.signs[size_t(i)], *t);
        if (o.json) {
            // All five texts go in with one arg call, which fills the markers in a single pass, so
            // a % sign in a path is not taken for a marker. %5 stands before %2 and is either the
            // whole urgent_until member with its comma or empty.
            json << QStringLiteral("{\"sign\": %1, %5\"playlist\": %2, \"rule\": %3, \"until\": %4}")
                        .arg(json_string(s.sign),
                             d.due == zelta::kNothing ? QStringLiteral("null") : json_string(path_text(d.playlist)),
                             d.due == zelta::kNothing ? QStringLiteral("null") : QString::number(d.due + 1),
                             d.until ? QLatin1Char('"') + local_text(*d.until, "yyyy-MM-ddTHH:mm") + QLatin1Char('"')
                                     : QStringLiteral("null"),
                             urgent ? QStringLiteral("\"urgent_until\": \"%1\", ").arg(local_text(urgent->until, "yyyy-MM-ddTHH:mm"))
                                    : QString());
            continue;
        }
        QString line = s.sign + QLatin1String(": ");
        if (urgent)
            line += QStringLiteral("urgent message until %1, then ").arg(zelta::urgent_when(urgent->until, *t, zone()));
        line += d.due == zelta::kNothing ? QStringLiteral("nothing")
                                         : path_text(d.playlist) + QLatin1String(" (") + due_words(s, d.due) + QLatin1Char(')');
        line += d.until ? QLatin1String(" until ") + local_text(*d.until) : QStringLiteral(", no change ahead");
        out(line);
    }
    if (o.json)
        out(QStringLiteral("{\"signs\": [%1]}").arg(json.join(QLatin1String(",\n  "))));
    print_problems(book);
    return book.problems.empty() ? 0 : 1;
}

// Cuts seven days into stretches with one playlist each, and prints a line for each stretch under
// its sign. Stretches in which nothing is due are printed too, with a dash.
int cmd_week(const Options& o)
{
    const auto t = time_at(o.at);
    if (!t)
        return usage(QStringLiteral("--at takes a date, YYYY-MM-DD"));
    const zelta::ScheduleBook book = zelta::load_schedules();
    const auto which = chosen(book, o.positional.value(0));
    if (!which)
        return 1;
    // Any time of day in t only picks its date. Both ends are starts of local days found from
    // dates, not by adding 7 * 86400 seconds, so a week in which the clocks change still covers
    // seven whole days.
    const QDate first = zelta::local_time(zone(), *t).date();
    const int64_t from = zelta::day_start(zone(), first);
    const int64_t to = zelta::day_start(zone(), first.addDays(7));
    for (const int i : *which) {
        const zelta::SignSchedule& s = book.schedules[size_t(i)];
        out(s.sign);
        if (const auto urgent = zelta::urgent_in_force(book.signs[size_t(i)], *t))
            out(QStringLiteral("  urgent message until %1: the schedule's playlists wait until then")
                    .arg(local_text(urgent->until, "ddd yyyy-MM-dd HH:mm")));
        for (const zelta::ScheduleSegment& seg : zelta::schedule_timeline(s, from, to, zone())) {
            const QDateTime start = zelta::local_time(zone(), seg.from);
            const QDateTime end = zelta::local_time(zone(), seg.to);
            // The end carries a weekday only where it would mislead without one. From Friday 22:00
            // to 06:00 the end reads "Sat 06:00", while from Friday 18:00 to midnight it reads
            // "24:00", as part of the Friday. Midnight a day or more later is again written with
            // its weekday, as "Sun 00:00".
            QString until = end.toString(QStringLiteral("HH:mm"));
            if (end.date() != start.date())
                until = end.time() == QTime(0, 0) && end.date() == start.date().addDays(1)
                            ? QStringLiteral("24:00")
                            : end.toString(QStringLiteral("ddd HH:mm"));
            QString line = QStringLiteral("  %1  %2  %3  ")
                               .arg(start.toString(QStringLiteral("ddd yyyy-MM-dd")), start.toString(QStringLiteral("HH:mm")))
                               .arg(until, -9);
            // kNothing has to be ruled out first: after it, an index from 0 up names a rule, and
            // the one value left stands for the default playlist.
            if (seg.due == zelta::kNothing)
                line += QLatin1String("-");
            else
                line += path_text(seg.due >= 0 ? s.rules[size_t(seg.due)].playlist : s.default_playlist)
                        + QLatin1String("  (") + due_words(s, seg.due) + QLatin1Char(')');
            out(line);
        }
    }
    print_problems(book);
    return book.problems.empty() ? 0 : 1;
}

} // namespace

// Each line names its sign; the guard's rows and the findings go to
// standard error as the other commands print them.
void print_apply_step(const zelta::ApplyStep& step)
{
    // refused and checked are flags beside need, so the rows and findings are printed whatever the
    // step goes on to do.
    if (step.refused)
        report_breaking_rows(step.playlist, "schedule apply");
    if (step.checked)
        warn_findings(step.playlist);
    // A step that is to be sent gets its line from print_apply_end, once its outcome is known; a
    // line here as well would name the sign twice. For all other steps this is the final word.
    if (step.need != zelta::ApplyNeed::Send)
        out_bytes(step.sign.name.toUtf8() + ": " + step.words);
}

// Called as each send ends. The problems come first, so the sign's line with the outcome closes
// its part of the output.
void print_apply_end(const zelta::ApplyStep& step, const zelta::ApplyEnd& end)
{
    for (const std::string& p : end.problems)
        print_failure("schedule", QByteArray::fromStdString(p));
    out_bytes(step.sign.name.toUtf8() + ": " + end.words);
}

// Plans all the signs before the first send, so those that need none, or cannot be sent to, are
// reported at once and not after a long transfer. This function and the two above stand outside
// the unnamed namespace, so other source files can link to them.
int apply_and_print(const zelta::ScheduleBook& book, const std::vector<int>& which, const zelta::ApplyOptions& options)
{
    bool busy = false, failed = false;
    const std::vector<zelta::ApplyStep> plan = zelta::plan_apply(book, which, options, zone());
    for (const zelta::ApplyStep& step : plan) {
        print_apply_step(step);
        failed = failed || step.need == zelta::ApplyNeed::CannotSend;
    }
    const zelta::SendStop never; // an apply runs to its end
    // end.step is an index into plan, so plan must stay alive and in order until run_apply
    // returns. The callback also gathers the outcomes in busy and failed, which add to what the
    // planning loop found.
    zelta::run_apply(plan, zelta::SendSource::Schedule, never, [&](const zelta::ApplyEnd& end) {
        print_apply_end(plan[size_t(end.step)], end);
        busy = busy || end.result == zelta::ApplyResult::Busy;
        failed = failed || end.result == zelta::ApplyResult::Failed;
    });
    // A busy sign outweighs a failed one: with one of each the result is 75, so that the service
    // tries again. Only without a busy sign does a failure give 1.
    return busy ? kTempFail : failed ? 1 : 0;
}

namespace {

// Unlike install, goes on with the signs it could load when the book has problems. Those are
// printed first and still count in the exit code.
int cmd_apply(const Options& o)
{
    const auto t = time_at(o.at);
    if (!t)
        return usage(QStringLiteral("--at takes \"YYYY-MM-DD HH:MM\""));
    const zelta::ScheduleBook book = zelta::load_schedules();
    print_problems(book);
    const auto which = chosen(book, o.positional.value(0));
    if (!which)
        return 1;
    // Urgent messages that have ended leave the timer, which then no longer
    // carries their ends.
    if (o.at.isNull() && !o.dry_run && zelta::drop_ended_urgent(book.signs, *t)) {
        // Reached only in a real run for the present time. With --at or --dry-run nothing may be
        // dropped, since the message has not ended by the real clock or the run must change
        // nothing.
        std::string why;
        // Tries the user's units and then, only as root, the system's. Units are rewritten just
        // where they are already installed, so an apply does not set up a schedule by itself. A
        // failed rewrite is printed, but the sends go ahead and the exit code stays theirs.
        for (const bool system : {false, true})
            if ((!system || ::geteuid() == 0) && zelta::schedule_units_installed(system)
                && !zelta::rewrite_schedule_units(system, QFile::encodeName(QCoreApplication::applicationFilePath()), why))
                print_failure("schedule", QByteArray::fromStdString(why));
    }
    const int status = apply_and_print(book, *which, {*t, o.force, o.dry_run});
    // 75 has to be kept even when the book had problems, because the service tries again on that
    // code and not on 1. In other cases a problem in the book gives 1 even if every send went
    // well.
    return status == kTempFail ? kTempFail : status != 0 || !book.problems.empty() ? 1 : 0;
}

// The caller picks the schedules: cmd_install passes only those that belong to the manager it has
// just written units for. The time is counted from now, as the timers go by the real clock.
void print_next_change(const std::vector<zelta::SignSchedule>& schedules)
{
    const auto next = zelta::next_schedule_change(schedules, QDateTime::currentSecsSinceEpoch(), zone());
    out(next ? QStringLiteral("Next change: %1 (%2)").arg(local_text(next->at), next->sign) : QStringLiteral("Next change: none"));
}

int cmd_install(const Options& o)
{
    const zelta::ScheduleBook book = zelta::load_schedules();
    print_problems(book);
    // Units made from a book read in part would lack the changes of the missing part. So nothing
    // is planned at all, not even for --dry-run, and units from an earlier install stay in force.
    if (!book.problems.empty())
        return failure("nothing was installed: the units are left as they were until the files above can be read whole");
    // One plan serves both --dry-run and the real install, so the preview shows what would be
    // written. Today's date goes into it, which means that the same rules can give other units on
    // another day.
    const std::vector<zelta::UnitFile> units = zelta::planned_schedule_units(
        book, o.system, QFile::encodeName(QCoreApplication::applicationFilePath()), QDate::currentDate(), zone());
    if (o.dry_run) {
        const QByteArray folder = zelta::unit_folder(o.system);
        for (const zelta::UnitFile& u : units) {
            std::printf("# %s/%s\n", folder.constData(), u.name.constData());
            std::fwrite(u.text.constData(), 1, size_t(u.text.size()), stdout);
            std::fputc('\n', stdout);
        }
        return 0;
    }
    for (const QByteArray& path : zelta::install_schedule_units(units, o.system))
        out_bytes("installed " + path);
    print_next_change(zelta::installed_schedules(book, o.system));
    // Concerns only the user's manager, which ends with the last session unless lingering is on.
    // The system's manager runs from boot, so the note would be wrong there.
    if (!o.system && !zelta::user_lingers())
        out(QStringLiteral("Note: your systemd user manager runs only while you are logged in; to send on "
                           "schedule without a login, run: loginctl enable-linger"));
    return 0;
}

int cmd_uninstall(const Options& o)
{
    const std::vector<QByteArray> removed = zelta::uninstall_schedule_units(o.system);
    for (const QByteArray& path : removed)
        out_bytes("removed " + path);
    // Finding nothing to remove is not an error: the exit code stays 0, and the command can be
    // repeated.
    if (removed.empty())
        out(QStringLiteral("nothing was installed"));
    return 0;
}

// Prints the units as the manager sees them, then one verdict on the whole, then each sign with
// remarks on its rules. Problems in the book give 1 even while the schedule runs; without them the
// code is 0 when it runs and 3 when it does not.
int cmd_status(const Options& o)
{
    const zelta::UnattendedState state = zelta::read_unattended_state(o.system);
    for (const zelta::UnitState& u : state.units) {
        QStringList words{QLatin1String(u.written ? "installed" : "not installed")};
        // The service is started by the timer and the path unit and is idle between applies, so
        // whether it is enabled says nothing; the result of its last run is given instead. The
        // other units are useful only when enabled, so that is stated for them. Without a manager
        // to ask, only the presence of the file is told.
        if (state.manager && u.unit.endsWith(QLatin1String(".service"))) {
            if (u.active == QLatin1String("failed"))
                words << QStringLiteral("its last apply failed (journalctl%1 -u %2)").arg(QLatin1String(o.system ? "" : " --user"), u.unit);
            else if (!u.active.isEmpty())
                words << u.active;
        } else if (state.manager) {
            words << QLatin1String(u.enabled_now() ? "enabled" : "not enabled");
            if (!u.active.isEmpty())
                words << u.active;
        }
        out(u.unit + QLatin1String(": ") + words.join(QLatin1String(", ")));
    }
    const zelta::ScheduleBook book = zelta::load_schedules();
    // Limited to the schedules that this manager's units serve, so the next change named is one
    // that these timers will act on.
    const auto next = zelta::next_schedule_change(zelta::installed_schedules(book, o.system), QDateTime::currentSecsSinceEpoch(), zone());
    if (state.runs()) {
        out(QStringLiteral("Running: installed, enabled, active; %1")
                .arg(next ? QStringLiteral("next change %1 (%2)").arg(local_text(next->at), next->sign) : QStringLiteral("no change to come")));
        if (!state.lingers)
            out(QStringLiteral("Note: lingering is off for %1: the timers stop at logout (to keep them running: loginctl enable-linger %1)")
                    .arg(zelta::unattended_user()));
    } else {
        out(QStringLiteral("Not running: %1").arg(QString::fromStdString(state.missing())));
    }
    // One index serves for both book.signs and book.schedules. With --system the signs of other
    // places are passed over; without it none is.
    for (std::size_t i = 0; i < book.signs.size(); ++i) {
        if (o.system && book.signs[i].place != zelta::SignPlace::Machine)
            continue;
        out(zelta::sign_status(book.signs[i], &book.schedules[i], QDateTime::currentSecsSinceEpoch(), zone()).words);
        const std::vector<zelta::ScheduleRule>& rules = book.schedules[i].rules;
        // The remarks do not exclude one another, so one rule can get several lines. n + 1 is the
        // number that list shows for the same sign.
        for (std::size_t n = 0; n < rules.size(); ++n) {
            if (const QString why = never_fires(rules[n]); !why.isEmpty())
                out(QStringLiteral("%1: rule %2 %3").arg(book.signs[i].name).arg(n + 1).arg(why));
            if (zelta::rule_refuses(rules[n]))
                out(QStringLiteral("%1: rule %2 (%3) refuses texts that would break the programme")
                        .arg(book.signs[i].name)
                        .arg(n + 1)
                        .arg(QFile::decodeName(file_name(rules[n].playlist))));
            for (const QString& w : zelta::rule_warnings(rules[n], int(n) + 1))
                out(book.signs[i].name + QLatin1String(": warning: ") + w);
        }
    }
    print_problems(book);
    if (!book.problems.empty())
        return 1;
    return state.runs() ? 0 : kNotRunning;
}

// "; rules 3 to 5 were 2 to 4": the rules after one added at index n
// (from 0) of count, whose numbers went up by one.
QString moved_words(int n, int count)
{
    // count includes the new rule, which has number n + 1, so the rule that had that number is now
    // n + 2. With count 5, n = 2 gives "rules 4 to 5 were 3 to 4" and n = 3 gives "rule 5 was rule
    // 4". With n = 4 the new rule is the last, nothing moved and the result is empty.
    if (n + 1 >= count)
        return {};
    if (n + 2 == count)
        return QStringLiteral("; rule %1 was rule %2").arg(n + 2).arg(n + 1);
    return QStringLiteral("; rules %1 to %2 were %3 to %4").arg(n + 2).arg(count).arg(n + 1).arg(count - 1);
}

// Checks every argument and reads the playlist before a schedule file is opened for editing, so
// wrong input changes nothing. The rule is then added either to those for every sign or to those
// of one sign, and the output tells its number and which others moved.
int cmd_add(const Options& o)
{
    if (o.positional.size() != (o.all_signs ? 1 : 2))
        return usage(QString::fromLatin1(o.all_signs ? "give FILE after --all-signs" : "give SIGN and FILE"));
    if (o.days.isEmpty() || o.from.isEmpty() || o.to.isEmpty())
        return usage(QStringLiteral("--days, --from and --to are required"));
    // The three exclude one another, so their sum may be at most 1. A sum of 0 is allowed and
    // means --fit.
    if (int(o.fit) + int(o.refuse) + int(o.as_is) > 1)
        return usage(QStringLiteral("give one of --fit, --refuse or --as-is"));
    zelta::ScheduleRule rule;
    const auto days = zelta::parse_days(o.days);
    if (!days)
        return usage(QStringLiteral("--days takes daily, or mon,tue,...,sun in lists and ranges (mon-fri)"));
    const auto from = zelta::parse_clock(o.from);
    const auto to = zelta::parse_clock(o.to, true);
    if (!from || !to)
        return usage(QStringLiteral("--from and --to take HH:MM"));
    // parse_dates writes straight into rule, before the other fields are set. Without --dates the
    // rule stays undated, which also decides where it is listed and which rules it yields to.
    if (!o.dates.isEmpty() && !zelta::parse_dates(o.dates, rule))
        return usage(QStringLiteral("--dates takes YYYY-MM-DD..YYYY-MM-DD, the first not after the last, "
                                    "or MM-DD..MM-DD for every year"));
    const auto playlist = playlist_argument(o.positional.last());
    if (!playlist)
        return 1;
    rule.days = *days;
    rule.from = *from;
    rule.to = *to;
    rule.playlist = *playlist;
    // --refuse has no field of its own: it is the rule with both fit and as_is false. With none of
    // the three options fit becomes true and as_is stays false.
    rule.fit = !o.refuse && !o.as_is;
    rule.as_is = o.as_is;
    // Set inside the edit but kept outside it, because the warning about dates after the edit
    // names the rule by this number.
    int added = 0;
    // Prints to the user only: a warning does not touch status, so the rule is added all the same.
    auto warn = [&](int number) {
        for (const QString& w : zelta::rule_warnings(rule, number))
            print_failure("schedule", QStringLiteral("warning: ") + w);
    };
    int status = 0;
    if (o.all_signs) {
        const zelta::SignPlace place = place_of(o);
        status = edit_every_sign(place, [&](zelta::SignSchedule& every) {
            // The index need not be the last one, as a rule may be put in among the others.
            // moved_words then says which numbers went up by one.
            const int n = every.add_rule(rule);
            added = n + 1;
            out(QStringLiteral("Every sign: rule %1 added").arg(added) + moved_words(n, int(every.rules.size())));
            warn(added);
            // Each sign's numbers, as list shows them.
            const zelta::ScheduleBook book = zelta::load_schedules();
            for (std::size_t i = 0; i < book.signs.size(); ++i) {
                if (book.signs[i].place != place)
                    continue;
                // own holds the sign's rules without those for every sign. The new rule is so far
                // only in every, so the merged numbers are worked out from these two lists and not
                // taken from the book's merged schedule.
                const zelta::SignSchedule& own = book.own[i];
                // For example, every holds two undated rules and the new dated one, so n is 2, and
                // the sign has three undated rules and one dated. Then count is 4 + 3 = 7 and at
                // is 2 + 3 = 5: the line says rule 6, and that rule 7 was rule 6.
                const int count = int(own.rules.size() + every.rules.size());
                // Undated rules for every sign come first; dated ones after the sign's undated.
                const int at = rule.dated() ? n + int(std::count_if(own.rules.begin(), own.rules.end(),
                                                                     [](const zelta::ScheduleRule& r) { return !r.dated(); }))
                                            : n;
                out(QStringLiteral("  %1: rule %2").arg(own.sign).arg(at + 1) + moved_words(at, count));
            }
            return 0;
        });
    } else {
        status = edit_schedule(o.positional[0], [&](zelta::SignSchedule& s, const zelta::SignSchedule& every) {
            // add_rule gives the place among the sign's own rules, and merged_rule_index turns it
            // into the place in the list with those for every sign. The number printed is thus the
            // one that list shows and remove takes.
            const int n = zelta::merged_rule_index(s, every, s.add_rule(rule));
            added = n + 1;
            out(QStringLiteral("%1: rule %2 added").arg(s.sign).arg(added) + moved_words(n, int(s.rules.size() + every.rules.size())));
            warn(added);
            return 0;
        });
    }
    // Kept all the same: its dates may yet be mended.
    if (const QString why = never_fires(rule); status == 0 && !why.isEmpty())
        print_failure("schedule", QStringLiteral("warning: rule %1 of %2 %3")
                                      .arg(added)
                                      .arg(o.all_signs ? QStringLiteral("every sign") : o.positional[0], why));
    return status;
}

int cmd_default(const Options& o)
{
    // SIGN and FILE are each left out under one option, so the count wanted is the sum of two
    // parts: 2 for SIGN FILE, 1 for SIGN --none or --all-signs FILE, and 0 for --all-signs --none.
    const int sign_given = o.all_signs ? 0 : 1;
    if (o.positional.size() != (o.none ? 0 : 1) + sign_given)
        return usage(QString::fromLatin1(o.all_signs ? "give FILE after --all-signs, or --all-signs --none"
                                                : "give SIGN and FILE, or SIGN --none"));
    // Stays empty with --none. An empty default_playlist is how a schedule says that it has no
    // default, so the same assignment below both sets and clears it.
    QByteArray path;
    if (!o.none) {
        const auto playlist = playlist_argument(o.positional.last());
        if (!playlist)
            return 1;
        path = *playlist;
    }
    auto said = [&](const QString& who) {
        out(who + (path.isEmpty() ? QStringLiteral(": no default playlist") : QLatin1String(": default playlist ") + path_text(path)));
    };
    if (o.all_signs)
        return edit_every_sign(place_of(o), [&](zelta::SignSchedule& every) {
            every.default_playlist = path;
            said(QStringLiteral("Every sign"));
            // A sign's own default wins over the one just set, so each sign of this place that has
            // one is named, as nothing changes there.
            const zelta::ScheduleBook book = zelta::load_schedules();
            for (std::size_t i = 0; i < book.signs.size(); ++i)
                if (book.signs[i].place == place_of(o) && !book.own[i].default_playlist.isEmpty())
                    out(QStringLiteral("  %1 keeps its own default, %2").arg(book.signs[i].name, path_text(book.own[i].default_playlist)));
            return 0;
        });
    return edit_schedule(o.positional[0], [&](zelta::SignSchedule& s, const zelta::SignSchedule& every) {
        s.default_playlist = path;
        said(s.sign);
        // Clearing a sign's own default does not leave it without one when there is a default for
        // every sign, so the one that now takes effect is named.
        if (path.isEmpty() && !every.default_playlist.isEmpty())
            out(QStringLiteral("  the default for every sign holds: %1").arg(path_text(every.default_playlist)));
        return 0;
    });
}

int cmd_remove(const Options& o)
{
    if (o.positional.size() != (o.all_signs ? 1 : 2))
        return usage(QString::fromLatin1(o.all_signs ? "give the rule's number N after --all-signs" : "give SIGN and the rule's number N"));
    bool ok = false;
    // Text that is not a number leaves ok false. The lower bound is checked here, so that n - 1
    // can serve as an index; the upper bound depends on the file and is checked inside the edit.
    const int n = o.positional.last().toInt(&ok);
    if (!ok || n < 1)
        return usage(QStringLiteral("N is a rule's number, from 1 (see 'zeltactl schedule list')"));
    // Called within the edits, where the number of rules is known. Its 1 becomes the status of the
    // edit, so the file is not written.
    auto no_rule = [&](const QString& who, std::size_t count) {
        return failure("\"" + who.toStdString() + "\" has no rule " + std::to_string(n) + " (it has " + std::to_string(count) + ")");
    };
    if (o.all_signs)
        return edit_every_sign(place_of(o), [&](zelta::SignSchedule& every) {
            // Here N counts the rules for every sign alone, as list --all-signs numbers them, and
            // not their places in a sign's merged list.
            if (size_t(n) > every.rules.size())
                return no_rule(QStringLiteral("Every sign"), every.rules.size());
            every.rules.erase(every.rules.begin() + (n - 1));
            return 0;
        });
    return edit_schedule(o.positional[0], [&](zelta::SignSchedule& s, const zelta::SignSchedule& every) {
        // N as list numbers the sign's rules, those for every sign among them.
        const zelta::SignSchedule merged = zelta::with_every_sign(s, every);
        if (size_t(n) > merged.rules.size())
            return no_rule(s.sign, merged.rules.size());
        // A rule for every sign cannot be taken away from one sign only. It is refused, and the
        // message gives its number among the rules for every sign, which differs from N when the
        // sign's own rules come before it.
        if (merged.rules[size_t(n - 1)].every_sign) {
            // Rules are compared whole, and the merged list marks these with every_sign. The mark
            // is cleared on a copy first, so that it matches the rule as kept in every.
            const auto at = std::find(every.rules.begin(), every.rules.end(), [&] {
                zelta::ScheduleRule r = merged.rules[size_t(n - 1)];
                r.every_sign = false;
                return r;
            }());
            return failure("rule " + std::to_string(n) + " of \"" + s.sign.toStdString()
                           + "\" is a rule for every sign: remove it with 'zeltactl schedule remove --all-signs"
                           + (o.system ? " --system " : " ") + std::to_string(at - every.rules.begin() + 1) + "'");
        }
        // The sign's own rules keep their order in the merged list, so the number of them before
        // rule N is its index in s.rules. If the list is shared, own, own, shared, own and N is 5,
        // the loop counts 2, and the third of the sign's own rules is erased.
        int own = 0;
        for (int i = 0; i < n - 1; ++i)
            own += !merged.rules[size_t(i)].every_sign;
        s.rules.erase(s.rules.begin() + own);
        return 0;
    });
}

} // namespace

// Checks in turn the options that the action takes, the pairing of --system and the number of
// arguments, and only then runs it. Wrong usage gives 2 and an exception 1; otherwise the action's
// own code is returned.
int cmd_schedule(const QStringList& args)
{
    // Looked for before parse, so help is shown wherever it stands in the line, even beside
    // options that would be refused.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(kScheduleHelp, stdout);
        return 0;
    }
    const std::optional<Options> o = parse(args);
    if (!o)
        return 2;
    // Which options each action takes.
    const struct {
        const char* action;
        int (*run)(const Options&);
        // An upper limit only. cmd_add, cmd_default and cmd_remove check the exact number
        // themselves, as it depends on --all-signs and --none.
        int max_positional;
        // Names without dashes, parted by single spaces. An option is refused only if it also has
        // an entry in the given table below, so a new option needs a line in both.
        const char* options;
    } actions[] = {
        {"add", cmd_add, 2, "days from to dates fit refuse as-is all-signs system"},
        {"default", cmd_default, 2, "none all-signs system"},
        {"remove", cmd_remove, 2, "all-signs system"},
        {"list", cmd_list, 1, "json all-signs"},
        {"now", cmd_now, 1, "at json"},
        {"week", cmd_week, 1, "at"},
        {"apply", cmd_apply, 1, "at force dry-run"},
        {"install", cmd_install, 0, "system dry-run"},
        {"uninstall", cmd_uninstall, 0, "system"},
        {"status", cmd_status, 0, "system"},
    };
    for (const auto& a : actions) {
        if (o->action != QLatin1String(a.action))
            continue;
        const QStringList allowed = QString::fromLatin1(a.options).split(QLatin1Char(' '));
        const struct {
            const char* name;
            bool given;
        } given[] = {{"days", !o->days.isNull()},  {"from", !o->from.isNull()}, {"to", !o->to.isNull()},
                     {"dates", !o->dates.isNull()}, {"at", !o->at.isNull()},     {"fit", o->fit},
                     {"as-is", o->as_is},           {"refuse", o->refuse},       {"json", o->json},           {"force", o->force},
                     {"system", o->system},         {"dry-run", o->dry_run},     {"none", o->none},
                     {"all-signs", o->all_signs}};
        for (const auto& g : given)
            if (g.given && !allowed.contains(QLatin1String(g.name)))
                return usage(QStringLiteral("%1 takes no --%2").arg(o->action, QLatin1String(g.name)));
        // add, default and remove list --system only for its use with --all-signs, which the table
        // cannot express. The other actions that take it choose a systemd manager with it and need
        // no partner.
        if (o->system && !o->all_signs && (o->action == QLatin1String("add") || o->action == QLatin1String("default")
                                           || o->action == QLatin1String("remove")))
            return usage(QStringLiteral("--system goes with --all-signs (a sign's rules are kept where the sign is)"));
        if (o->positional.size() > a.max_positional)
            return usage(QStringLiteral("unexpected argument '%1'").arg(o->positional.last()));
        // The one place where errors thrown by an action are caught, so the actions themselves can
        // let them pass. An edit that throws thus ends with a message and 1.
        try {
            return a.run(*o);
        } catch (const zelta::Exception& e) {
            return failure(e.message());
        }
    }
    // Reached only when no entry of the table matched, since a match returns from inside the loop.
    return usage(o->action.isEmpty() ? QStringLiteral("give an action: add, default, remove, list, now, week, apply, install, uninstall or status")
                                     : QStringLiteral("unknown action '%1'").arg(o->action));
}

} // namespace zeltactl
