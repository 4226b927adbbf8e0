/*
 * Keeps the schedules of signs in a record file, and joins them with the known signs for the
 * programs to use. Reading turns records into schedules and collects what is wrong with them as
 * problems instead of stopping at the first. Writing builds the records anew from the schedules,
 * and is refused while there are problems. The edit that takes a place locks, reads, changes and
 * writes, in that order. load_schedules reads both places and merges what holds for every sign
 * into each sign's own schedule, without touching the files.
 */
#include "signs/schedulefile.h"

#include "files/inilines.h"
#include "model/errors.h"
#include "signs/recordfile.h"
#include "signs/scheduleunits.h"

#include <QCoreApplication>

#include <algorithm>

namespace zelta {
namespace {

constexpr std::string_view kRuleKind = "rule";
constexpr std::string_view kDefaultKind = "default";
constexpr std::string_view kEveryRuleKind = "rule for every sign";
constexpr std::string_view kEveryDefaultKind = "default for every sign";

std::string text(const char* source, std::initializer_list<std::string_view> args = {})
{
    return message_text("zelta::Schedule", source, args);
}

bool yes(const std::string& value)
{
    return value == "1" || ini::iequals(value, "yes") || ini::iequals(value, "true");
}

} // namespace

QByteArray schedule_file_path(SignPlace place) { return config_folder(place) + "/schedule.ini"; }

// Returns the reason, or an empty string when the path will do. Also called when a file is read,
// so a path it refuses becomes a problem that blocks writing.
std::string playlist_path_problem(const QByteArray& path)
{
    if (path.isEmpty())
        return text(QT_TRANSLATE_NOOP("zelta::Schedule", "a playlist needs a file name"));
    // A record is one line for each key, and format_records would turn a line break into a blank:
    // the path read back would be another.
    for (const char c : path)
        if (c == '\n' || c == '\r' || c == '\0')
            return text(QT_TRANSLATE_NOOP("zelta::Schedule", "a scheduled playlist's file name cannot hold a line break"));
    if (!path.startsWith('/'))
        return text(QT_TRANSLATE_NOOP("zelta::Schedule", "a scheduled playlist's file name must be absolute"));
    // The path unit names it: refused when added, not at install.
    return unit_path_problem(path);
}

ScheduleFile ScheduleFile::read(SignPlace place) { return read(schedule_file_path(place)); }

ScheduleFile ScheduleFile::read(const QByteArray& path)
{
    ScheduleFile f;
    f.path_ = path;
    std::optional<RecordFileContent> content = read_record_file(path);
    // A file that is not there is an empty schedule with a head ready to be written; one that
    // cannot be read throws.
    if (content)
        f.head_ = content->head;
    else
        f.head_ = {"; The schedules of ZELTA Control's signs: [rule] records in the order of",
                   "; precedence (a later rule wins; rules with dates win over rules without),",
                   "; and a [default] record for a sign's playlist outside its rules."};
    if (!content)
        return f;
    const std::string where = path.toStdString();
    auto problem = [&](int line, const std::string& what) {
        f.problems_.push_back(message_text("zelta::Signs", QT_TRANSLATE_NOOP("zelta::Signs", "%1, line %2: %3"),
                                           {where, std::to_string(line), what}));
    };
    for (const RecordProblem& p : content->problems)
        problem(p.line, p.text);
    for (const Record& r : content->records) {
        // The two flags cover the four kinds: a default for every sign is every without is_rule; a
        // plain default is neither, and must be told from an unknown kind.
        const bool every = ini::iequals(r.kind, kEveryRuleKind) || ini::iequals(r.kind, kEveryDefaultKind);
        const bool is_rule = ini::iequals(r.kind, kRuleKind) || ini::iequals(r.kind, kEveryRuleKind);
        if (!is_rule && !every && !ini::iequals(r.kind, kDefaultKind)) {
            problem(r.line, text(QT_TRANSLATE_NOOP("zelta::Schedule", "[%1] is neither a [rule] nor a [default]"), {r.kind}));
            continue;
        }
        const QByteArray sign = QByteArray::fromStdString(r.value("sign"));
        if (every && r.field("sign")) {
            problem(r.field("sign")->line, text(QT_TRANSLATE_NOOP("zelta::Schedule", "a record for every sign names no sign")));
            continue;
        }
        if (const std::string why = every ? std::string() : sign_name_problem(sign); !why.empty()) {
            problem(r.line, why);
            continue;
        }
        // Made before the playlist is checked, so a sign whose only record is bad still gets an
        // empty schedule.
        SignSchedule& target = every ? f.every_ : f.edit(QString::fromUtf8(sign));
        const QByteArray playlist = QByteArray::fromStdString(r.value("playlist"));
        if (const std::string why = playlist_path_problem(playlist); !why.empty()) {
            problem(r.line, why);
            continue;
        }
        if (!is_rule) {
            target.default_playlist = playlist;
            continue;
        }
        ScheduleRule rule;
        rule.playlist = playlist;
        const auto days = parse_days(QString::fromStdString(r.value("days")));
        // Only the end may be 24:00. An absent key gives an empty text, which fails like a
        // malformed one; dates alone may be absent.
        const auto from = parse_clock(QString::fromStdString(r.value("from")));
        const auto to = parse_clock(QString::fromStdString(r.value("to")), true);
        const std::string dates = r.value("dates");
        if (!days || !from || !to
            || (!dates.empty() && !parse_dates(QString::fromStdString(dates), rule))) {
            // The first bad key in this order is named; dates is what remains when the others are
            // good. An absent key has no line, so the record's own is given.
            const char* key = !days ? "days" : !from ? "from" : !to ? "to" : "dates";
            const RecordField* field = r.field(key);
            problem(field ? field->line : r.line,
                    text(QT_TRANSLATE_NOOP("zelta::Schedule", "a rule with no valid %1"), {key}));
            continue;
        }
        rule.days = *days;
        rule.from = *from;
        rule.to = *to;
        rule.fit = yes(r.value("fit"));
        rule.as_is = yes(r.value("as_is"));
        // Through add_rule, so that an undated rule listed after a dated one in a file edited by
        // hand still lands before it.
        target.add_rule(std::move(rule));
    }
    return f;
}

const SignSchedule* ScheduleFile::find(const QString& sign) const
{
    for (const SignSchedule& s : schedules_)
        if (s.sign == sign)
            return &s;
    return nullptr;
}

SignSchedule& ScheduleFile::edit(const QString& sign)
{
    for (SignSchedule& s : schedules_)
        if (s.sign == sign)
            return s;
    schedules_.push_back({});
    schedules_.back().sign = sign;
    return schedules_.back();
}

void ScheduleFile::drop(const QString& sign)
{
    std::erase_if(schedules_, [&](const SignSchedule& s) { return s.sign == sign; });
}

void ScheduleFile::write() const
{
    // Records with problems never reached the schedules, so writing now would delete them from the
    // file.
    if (!problems_.empty())
        throw Exception(message_text("zelta::Signs", QT_TRANSLATE_NOOP("zelta::Signs", "%1 is left as it is, since it has lines that cannot be read (%2): mend them first"),
                                     {path_.toStdString(), problems_.front()}));
    // Only the head and the keys set here come back: comments between records and other keys are
    // not kept.
    std::vector<Record> records;
    auto write_schedule = [&](const SignSchedule& s, bool every) {
        const std::string sign = s.sign.toStdString();
        if (!s.default_playlist.isEmpty()) {
            Record r{std::string(every ? kEveryDefaultKind : kDefaultKind), 0, {}};
            if (!every)
                r.set("sign", sign);
            r.set("playlist", s.default_playlist.toStdString());
            records.push_back(std::move(r));
        }
        for (const ScheduleRule& rule : s.rules) {
            Record r{std::string(every ? kEveryRuleKind : kRuleKind), 0, {}};
            if (!every)
                r.set("sign", sign);
            r.set("days", days_text(rule.days).toStdString());
            r.set("from", clock_text(rule.from).toStdString());
            r.set("to", clock_text(rule.to).toStdString());
            if (rule.dated())
                r.set("dates", dates_text(rule).toStdString());
            r.set("playlist", rule.playlist.toStdString());
            if (rule.fit)
                r.set("fit", "yes");
            if (rule.as_is)
                r.set("as_is", "yes");
            // Refusing is what a rule without a key means; a new one says so.
            if (!rule.fit && !rule.as_is)
                r.set("refuse", "yes");
            records.push_back(std::move(r));
        }
    };
    write_schedule(every_, true);
    for (const SignSchedule& s : schedules_)
        write_schedule(s, false);
    write_record_file(path_, head_, records);
}

void ScheduleFile::edit(SignPlace place, const std::function<bool(ScheduleFile&)>& change)
{
    const QByteArray path = schedule_file_path(place);
    // Locked before the read and held until after the write: without it, a change by another
    // program in between would be overwritten. A change that returns false leaves the file alone.
    const FileLock lock = lock_record_file(path);
    ScheduleFile file = read(path);
    if (change(file))
        file.write();
}

SignSchedule with_every_sign(const SignSchedule& own, const SignSchedule& every)
{
    SignSchedule merged;
    merged.sign = own.sign;
    merged.default_playlist = own.default_playlist;
    if (merged.default_playlist.isEmpty() && !every.default_playlist.isEmpty()) {
        merged.default_playlist = every.default_playlist;
        merged.default_every_sign = true;
    }
    // The order is undated for every sign, undated own, dated for every sign, dated own. As the
    // higher index wins, a sign's own rule beats a shared one of the same kind, while a shared
    // rule with dates beats an own rule without.
    for (const bool dated : {false, true})
        for (const SignSchedule* from : {&every, &own})
            for (ScheduleRule r : from->rules)
                if (r.dated() == dated) {
                    r.every_sign = from == &every;
                    merged.rules.push_back(std::move(r));
                }
    return merged;
}

// Follows the order with_every_sign builds, and needs own's undated rules before its dated ones.
// With 2 undated and 1 dated for every sign and 3 undated and 2 dated own, own rule 1 is 2 + 1 =
// 3, and own rule 4, the second dated, is 2 + 3 + 1 + (4 - 3) = 7.
int merged_rule_index(const SignSchedule& own, const SignSchedule& every, int index)
{
    auto count = [](const SignSchedule& s, bool dated) {
        return int(std::count_if(s.rules.begin(), s.rules.end(), [&](const ScheduleRule& r) { return r.dated() == dated; }));
    };
    if (!own.rules[size_t(index)].dated())
        return count(every, false) + index;
    return count(every, false) + count(own, false) + count(every, true) + (index - count(own, false));
}

// The index serves signs, own and schedules alike, and is -1 for an unknown name.
int ScheduleBook::index_of(const QString& sign) const
{
    for (std::size_t i = 0; i < signs.size(); ++i)
        if (signs[i].name == sign)
            return int(i);
    return -1;
}

ScheduleBook load_schedules()
{
    SignBook signs = load_signs();
    ScheduleBook book;
    book.problems = std::move(signs.problems);
    std::optional<ScheduleFile> files[2];
    for (SignPlace place : {SignPlace::User, SignPlace::Machine}) {
        // Each place has its own try, so that one file that cannot be read becomes a problem and
        // the other still counts.
        try {
            files[int(place)] = ScheduleFile::read(place);
            const auto& p = files[int(place)]->problems();
            book.problems.insert(book.problems.end(), p.begin(), p.end());
        } catch (const Exception& e) {
            book.problems.push_back(e.message());
        }
    }
    // One entry goes into each of the three lists for each sign, to keep their indexes in step.
    // The rules for every sign come from the sign's own place only.
    for (const Sign& sign : signs.signs) {
        book.signs.push_back(sign);
        const auto& file = files[int(sign.place)];
        const SignSchedule* s = file ? file->find(sign.name) : nullptr;
        book.own.push_back(s ? *s : SignSchedule{sign.name, {}, {}});
        book.schedules.push_back(with_every_sign(book.own.back(), file ? file->every_sign() : SignSchedule{}));
    }
    for (SignPlace place : {SignPlace::User, SignPlace::Machine})
        if (files[int(place)])
            book.every[int(place)] = files[int(place)]->every_sign();
    return book;
}

} // namespace zelta
