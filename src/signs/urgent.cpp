/*
 * Stores, sends and ends messages that take a sign over until a set time. A message is held in two
 * places, the end in the sign's record and the programme in a playlist file whose path derives
 * from the record's, and urgent_in_force wants both. send_urgent writes the playlist files, then
 * the marks, then sends, and last has the schedule's units written again; clear_urgent removes
 * both parts, sends what is due and rewrites the units as well. The parse functions turn typed
 * text into seconds or instants. send_urgent takes its end as given, so urgent_end_problem has to
 * be asked beforehand.
 */
#include "signs/urgent.h"

#include "files/playlistfile.h"
#include "link/check.h"
#include "link/fit.h"
#include "link/serialerrors.h"
#include "model/errors.h"
#include "signs/schedule.h"
#include "signs/scheduleinstall.h"
#include "signs/signsend.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace zelta {

std::optional<int64_t> parse_urgent_duration(QStringView text)
{
    // Both groups are optional, so the pattern also matches an empty text; that is why emptiness
    // is tested separately below. The digit limits keep the sum far inside 64 bits.
    static const QRegularExpression form(QStringLiteral("^(?:(\\d{1,3})h)?(?:(\\d{1,5})m)?$"));
    const QRegularExpressionMatch m = form.match(text.toString());
    if (text.isEmpty() || !m.hasMatch())
        return std::nullopt;
    // A part that was left out captures an empty string, which converts to 0: "1h30m" gives 3600 +
    // 1800 = 5400, "90m" gives the same. "0h0m" matches the form too and is turned away by the
    // test for zero.
    const int64_t seconds = m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60;
    if (seconds <= 0)
        return std::nullopt;
    return seconds;
}

std::optional<int64_t> parse_local_time(QStringView text, const QTimeZone& zone)
{
    const QStringView t = text.trimmed();
    // The first ten characters are the date, the eleventh is a blank or "T", and the clock starts
    // at index 11. Shorter texts give an invalid date instead of being cut out of range.
    const QDate date = t.size() >= 10 ? QDate::fromString(t.left(10).toString(), Qt::ISODate) : QDate();
    if (!date.isValid())
        return std::nullopt;
    int minutes = 0;
    if (t.size() > 10) {
        const QChar sep = t[10];
        const auto clock = parse_clock(t.mid(11));
        if ((sep != QLatin1Char(' ') && sep != QLatin1Char('T')) || !clock)
            return std::nullopt;
        minutes = *clock;
    }
    return wall_to_instant(zone, date, minutes);
}

std::optional<int64_t> parse_urgent_until(QStringView text, int64_t now, const QTimeZone& zone)
{
    if (const auto clock = parse_clock(text.trimmed())) {
        const QDate today = local_time(zone, now).date();
        const int64_t at = wall_to_instant(zone, today, *clock);
        // An end equal to now counts as gone: "14:00" typed at 14:00 means tomorrow. Tomorrow is
        // found by calendar day, not by adding 86400 seconds, so the clock time stays as typed
        // when the day between has 23 or 25 hours.
        return at > now ? at : wall_to_instant(zone, today.addDays(1), *clock);
    }
    // "YYYY-MM-DD" is ten characters long, and parse_local_time would take it as midnight at the
    // start of that day.
    if (text.trimmed().size() <= 10) // a date alone is no end a person means
        return std::nullopt;
    return parse_local_time(text, zone);
}

QString urgent_end_problem(int64_t until, int64_t now)
{
    // The limits match urgent_in_force, where an end equal to now is over as well. Exactly 7 days
    // ahead is still accepted.
    if (until <= now)
        return QCoreApplication::translate("zelta::Urgent", "the end has passed already");
    if (until - now > kUrgentLongest)
        return QCoreApplication::translate("zelta::Urgent", "the end is more than 7 days ahead");
    return {};
}

QString urgent_when(int64_t t, int64_t now, const QTimeZone& zone)
{
    const QDateTime at = local_time(zone, t);
    // Both instants are turned into dates in the same zone, so "the same day" follows the local
    // calendar and not a 24-hour distance.
    return at.toString(at.date() == local_time(zone, now).date() ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm"));
}

QByteArray urgent_playlist_path(const QString& sign, SignPlace place)
{
    // Beside the records' folder, named as the sign's record is.
    const QByteArray record = sign_record_path(sign, place);
    // The last folder of the record's path is swapped for "urgent" and the suffix for ".zvl":
    // "/a/b/x.ini" becomes "/a/urgent/x.zvl". This relies on the record's name ending in a suffix
    // of four characters.
    const qsizetype slash = record.lastIndexOf('/');
    const QByteArray folder = record.left(slash);
    QByteArray name = record.mid(slash + 1);
    name.chop(4); // ".ini"
    return folder.left(folder.lastIndexOf('/')) + "/urgent/" + name + ".zvl";
}

std::optional<UrgentMessage> urgent_in_force(const SignRecord& record, const Sign& sign, int64_t now)
{
    if (!record.urgent_until.isValid() || record.urgent_until.toSecsSinceEpoch() <= now)
        return std::nullopt;
    UrgentMessage m{urgent_playlist_path(sign.name, sign.place), record.urgent_until.toSecsSinceEpoch()};
    // A mark whose playlist file is gone counts as no message, since there would be nothing to
    // send again.
    if (!QFile::exists(QFile::decodeName(m.path)))
        return std::nullopt;
    return m;
}

std::optional<UrgentMessage> urgent_in_force(const Sign& sign, int64_t now)
{
    return urgent_in_force(read_sign_record(sign.name, sign.place), sign, now);
}

QByteArray keep_urgent_programme(const Sign& sign, const Playlist& programme)
{
    const QByteArray path = urgent_playlist_path(sign.name, sign.place);
    const QString folder = QFile::decodeName(path.left(path.lastIndexOf('/')));
    // mkpath also succeeds when the folder is there already, so just a real failure throws, before
    // the playlist is written.
    if (!QDir().mkpath(folder))
        throw Exception(message_text("zelta::Urgent", QT_TRANSLATE_NOOP("zelta::Urgent", "Unable to make the folder %1"),
                                     {folder.toStdString()}));
    write_playlist_file(path, programme);
    return path;
}

void mark_urgent(const Sign& sign, int64_t until)
{
    update_sign_record(sign.name, sign.place, [&](SignRecord& r) { r.urgent_until = QDateTime::fromSecsSinceEpoch(until); });
}

bool end_urgent(const Sign& sign, int64_t now)
{
    // Asked first, because the next steps remove the mark and the file that the answer depends on.
    const bool was = urgent_in_force(sign, now).has_value();
    // A record without a mark is not written. When the update throws, the playlist file stays, so
    // mark and programme are still together.
    if (read_sign_record(sign.name, sign.place).urgent_until.isValid())
        update_sign_record(sign.name, sign.place, [](SignRecord& r) { r.urgent_until = {}; });
    // Done even without a mark, which clears away a leftover file; a missing file is no error
    // here.
    QFile::remove(QFile::decodeName(urgent_playlist_path(sign.name, sign.place)));
    return was;
}

std::vector<int64_t> urgent_ends(const std::vector<Sign>& signs, int64_t now)
{
    // Signs that share an end each add it, so the list can hold duplicates, and it follows the
    // order of the signs rather than of time.
    std::vector<int64_t> ends;
    for (const Sign& s : signs)
        if (const auto m = urgent_in_force(s, now))
            ends.push_back(m->until);
    return ends;
}

bool drop_ended_urgent(const std::vector<Sign>& signs, int64_t now)
{
    bool any = false;
    for (const Sign& s : signs) {
        // The mark is read directly: urgent_in_force answers nothing both for a passed end and for
        // no message at all, and here the two must be told apart.
        const SignRecord r = read_sign_record(s.name, s.place);
        if (!r.urgent_until.isValid() || r.urgent_until.toSecsSinceEpoch() > now)
            continue;
        try {
            end_urgent(s, now);
            any = true;
        } catch (const Exception&) {
            // A record this user cannot write: its mark has passed all the same.
        }
    }
    return any;
}

bool rewrite_schedule_units(bool system, const QByteArray& program, std::string& why)
{
    if (!schedule_units_installed(system)) {
        why = message_text("zelta::Urgent", QT_TRANSLATE_NOOP("zelta::Urgent", "no schedule is installed"));
        return false;
    }
    if (program.isEmpty()) { // a service without its program would run nothing
        why = message_text("zelta::Urgent", QT_TRANSLATE_NOOP("zelta::Urgent", "zeltactl was not found beside the program or on PATH"));
        return false;
    }
    // Reading the schedules, planning the units and installing them share one handler, so a
    // failure in any of them comes back as false with its text in why.
    try {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        install_schedule_units(planned_schedule_units(load_schedules(), system, program, QDate::currentDate(), zone), system);
    } catch (const Exception& e) {
        why = e.message();
        return false;
    }
    return true;
}

namespace {

// Must stay equal to the context written out in the QT_TRANSLATE_NOOP calls: the texts are
// collected under that literal and looked up under this constant.
constexpr const char* kContext = "zelta::Urgent";

QByteArray bytes(const std::string& s) { return QByteArray::fromStdString(s); }

// How to end the messages by hand.
std::string clear_command(const std::vector<Sign>& signs, bool all_signs)
{
    std::string command = "zeltactl urgent clear";
    if (all_signs)
        return command + " --all-signs";
    for (const Sign& s : signs)
        command += " --sign '" + s.name.toUtf8().replace('\'', "'\\''").toStdString() + '\'';
    return command;
}

// The installed timer starts an apply at each end: written again with the
// ends now in force. Where none is installed or the manager does not take
// it, nothing ends a message unattended: said when one starts, with how to
// end it.
UrgentTimer write_ends(const std::vector<Sign>& signs, const UrgentOptions& o, bool started)
{
    UrgentTimer timer;
    std::string why;
    if (rewrite_schedule_units(o.system, o.program, why))
        return timer;
    // Asked again to tell the two failures apart: a missing schedule is no problem of the timer,
    // while an installed one that could not be rewritten is.
    const bool installed = schedule_units_installed(o.system);
    if (installed)
        timer.problems.push_back(why);
    if (!started)
        return timer;
    const std::string command = clear_command(signs, o.all_signs);
    // Two whole sentences instead of one with a swapped word, so that each can be translated on
    // its own.
    const std::string nothing =
        signs.size() == 1
            ? message_text(kContext, QT_TRANSLATE_NOOP("zelta::Urgent", "nothing will end this message unattended; end it with: %1"),
                           {command})
            : message_text(kContext, QT_TRANSLATE_NOOP("zelta::Urgent", "nothing will end these messages unattended; end them with: %1"),
                           {command});
    timer.unattended = bytes(
        installed ? nothing
                  : message_text(kContext, QT_TRANSLATE_NOOP("zelta::Urgent", "no schedule is installed ('%1'): %2"),
                                 {o.system ? "zeltactl schedule install --system" : "zeltactl schedule install", nothing}));
    return timer;
}

} // namespace

bool urgent_programme_refused(Playlist& programme, UrgentFit fit)
{
    // A text typed in haste must read right: fitted unless told otherwise.
    if (fit == UrgentFit::Fit)
        fit_playlist(programme);
    // Refuse comes this far with the programme untouched. After Fit the items are still checked,
    // and one that breaks the programme even then refuses it.
    if (fit == UrgentFit::AsIs)
        return false;
    for (int i = 0; i < programme.count(); ++i)
        if (breaks_programme(programme.item_at(i)))
            return true;
    return false;
}

UrgentTimer send_urgent(const std::vector<Sign>& signs, const Playlist& programme, int64_t until,
                        const UrgentOptions& options, const SendStop& stop,
                        const std::function<void(const UrgentSignEnd& end)>& done)
{
    std::vector<SignTarget> targets;
    // The files are kept for all signs before any is marked or sent to, so a failure here leaves
    // the marks as they were. The targets point at the caller's programme and do not own it.
    for (const Sign& s : signs)
        targets.push_back({s, &programme, keep_urgent_programme(s, programme)});
    // In force from now, whether the send gets through or not (even
    // killed midway): apply sends it again until its end.
    std::vector<std::string> mark_problems(signs.size());
    for (size_t i = 0; i < signs.size(); ++i) {
        try {
            mark_urgent(signs[i], until);
        } catch (const Exception& e) {
            // A failed mark does not hold back the send; it is kept under the sign's index and
            // reported when that sign ends.
            mark_problems[i] = e.message();
        }
    }
    const QByteArray when = urgent_when(until, options.now, QTimeZone::systemTimeZone()).toUtf8();
    send_to_named_signs(targets, SendSource::Urgent, stop, {}, [&](int i, const SignSendEnd& end) {
        UrgentSignEnd e;
        e.sign = i;
        e.sent = end.outcome.result;
        if (!mark_problems[size_t(i)].empty()) {
            e.marked = false;
            e.problems.push_back(mark_problems[size_t(i)]);
        }
        if (!end.record_problem.empty())
            e.problems.push_back(end.record_problem);
        if (end.result == SendResultKind::Sent) {
            e.result = UrgentResult::Sent;
            e.words = bytes(message_text(kContext, QT_TRANSLATE_NOOP("zelta::Urgent", "urgent message until %1"),
                                         {when.toStdString()}));
        } else {
            const SignOutcome& outcome = end.outcome;
            // Busy with no failed outcome has its reason in end.error. Otherwise a port error
            // gives the most exact words, and the outcome's own words are the fallback. A busy
            // sign whose outcome did fail takes the later branches but is still reported as Busy
            // below.
            const std::string why = end.result == SendResultKind::Busy && !outcome.failed ? end.error
                                    : outcome.port_error ? serial_error_line(*outcome.port_error)
                                                         : outcome_words(outcome);
            e.result = end.result == SendResultKind::Busy ? UrgentResult::Busy : UrgentResult::Failed;
            e.words = bytes(message_text(kContext,
                                         QT_TRANSLATE_NOOP("zelta::Urgent", "cannot send the urgent message: %1; "
                                                                            "the schedule sends it again until %2"),
                                         {why, when.toStdString()}));
        }
        done(e);
    });
    return write_ends(signs, options, true);
}

UrgentTimer clear_urgent(const std::vector<Sign>& signs, const UrgentOptions& options, const SendStop& stop,
                         const UrgentClearSteps& steps)
{
    for (size_t i = 0; i < signs.size(); ++i) {
        const int at = int(i);
        const Sign& s = signs[i];
        // The mark goes before the plan is made, so this message is no longer in force when the
        // due playlist is chosen. Signs that had none are skipped and get no send.
        if (!end_urgent(s, options.now)) {
            steps.cleared(at, false, bytes(message_text(kContext, QT_TRANSLATE_NOOP("zelta::Urgent", "no urgent message"))));
            continue;
        }
        steps.cleared(at, true, bytes(message_text(kContext, QT_TRANSLATE_NOOP("zelta::Urgent", "urgent message ended"))));
        // The due playlist at once, as apply sends it.
        const ScheduleBook book = load_schedules();
        // Problems in the schedules are passed on without stopping; the sign is still looked up in
        // what could be read.
        for (const std::string& p : book.problems)
            steps.problem(at, p);
        const int index = book.index_of(s.name);
        if (index < 0) {
            steps.problem(at, message_text(kContext, QT_TRANSLATE_NOOP("zelta::Urgent", "no sign named \"%1\""),
                                           {s.name.toStdString()}));
            continue;
        }
        const std::vector<ApplyStep> plan =
            plan_apply(book, {index}, {options.now, false, false}, QTimeZone::systemTimeZone());
        // The plan is made for one index, and its first step is taken as that sign's; this needs
        // plan_apply to return at least one step.
        steps.planned(at, plan.front());
        run_apply(plan, SendSource::Schedule, stop, [&](const ApplyEnd& end) { steps.sent(at, plan.front(), end); });
    }
    // With started false, a missing schedule is passed over in silence and just a failed rewrite
    // of an installed one is reported.
    return write_ends(signs, options, false);
}

} // namespace zelta
