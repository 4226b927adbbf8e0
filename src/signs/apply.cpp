/*
 * Works out what each chosen sign should be sent and why, then sends it and words the outcome.
 * plan_apply builds one step per index through plan_sign, which lets an urgent message in force
 * pre-empt the schedule and compares a digest of the encoded playlist with the sign's record.
 * run_apply takes the finished plan, sends only its Send steps in two groups, urgent ones first,
 * and has sign_end turn each result into words. The plan has to stay alive and unchanged during
 * the run, because the sends point at the playlists inside it.
 */
#include "signs/apply.h"

#include "files/fileio.h"
#include "files/playlistfile.h"
#include "link/check.h"
#include "link/fit.h"
#include "link/multisend.h"
#include "link/serialerrors.h"
#include "link/stream.h"
#include "model/errors.h"
#include "signs/schedule.h"
#include "signs/signsend.h"
#include "signs/urgent.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <initializer_list>

namespace zelta {
namespace {

// Must equal the context written out in the QT_TRANSLATE_NOOP calls: translations are collected
// under that literal and looked up under this one, and a mismatch would leave the source text
// untranslated.
constexpr const char* kContext = "zelta::Apply";

// The translated words with %1, %2... replaced by the bytes given, as they
// are (a file name need not be UTF-8).
QByteArray words(const char* source, std::initializer_list<QByteArray> args = {}, int n = -1)
{
    // With n at 0 or more, translate() itself fills in %n; the default -1 leaves the text alone.
    // %1 and up are left for the loop below.
    const QByteArray text = QCoreApplication::translate(kContext, source, nullptr, n).toUtf8();
    const std::vector<QByteArray> arg(args);
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // One pass over the text, so a "%2" inside an inserted file name is not expanded again. A
        // number with no argument stays as written, and "%10" reads as %1 followed by 0.
        if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9'
            && size_t(text[i + 1] - '1') < arg.size()) {
            out += arg[size_t(text[i + 1] - '1')];
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole path.
QByteArray file_name(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

QByteArray bytes(const std::string& s) { return QByteArray::fromStdString(s); }

// Why the sign needs its due playlist, as its record tells.
QByteArray send_reason(const SignRecord& r, const QByteArray& due)
{
    switch (r.state) {
    case SignState::Shows:
        if (r.playlist.isEmpty())
            return words(QT_TRANSLATE_NOOP("zelta::Apply", "the sign shows entries without a file"));
        // plan_sign asks for a reason only when the record does not match, so an equal path here
        // means the same file with different content.
        return r.playlist == due
                   ? words(QT_TRANSLATE_NOOP("zelta::Apply", "the sign shows another version of %1, sent by %2"),
                           {file_name(r.playlist), source_key(r.source)})
                   : words(QT_TRANSLATE_NOOP("zelta::Apply", "the sign shows %1, sent by %2"),
                           {file_name(r.playlist), source_key(r.source)});
    case SignState::Incomplete:
        return words(QT_TRANSLATE_NOOP("zelta::Apply", "its last send was incomplete"));
    // Both states leave the switch for the shared line below, which quotes the record's own
    // reason.
    case SignState::Sending:
    case SignState::Unknown:
        break;
    }
    return words(QT_TRANSLATE_NOOP("zelta::Apply", "what the sign shows is unknown: %1"), {r.reason.toUtf8()});
}

// An urgent message in force wins: the sign gets nothing else, and the
// message again when its record does not show it whole.
void urgent_step(ApplyStep& step, const SignRecord& record, const UrgentMessage& urgent, const ApplyOptions& o,
                 const QTimeZone& zone)
{
    const QByteArray until = urgent_when(urgent.until, o.at, zone).toUtf8();
    step.path = urgent.path;
    // Set before the file is read, so a step that fails still counts as urgent. run_apply groups
    // by this value and sign_end picks its wording by it.
    step.urgent_until = urgent.until;
    // Assume failure first: the early returns below then only have to fill in the words.
    step.need = ApplyNeed::CannotSend;
    try {
        if (!read_playlist_file(urgent.path, step.playlist)) {
            step.words = words(QT_TRANSLATE_NOOP("zelta::Apply", "cannot send the urgent message: Unable to read %1"),
                               {urgent.path});
            return;
        }
    } catch (const Exception& e) {
        step.words = words(QT_TRANSLATE_NOOP("zelta::Apply", "cannot send the urgent message: %1"), {bytes(e.message())});
        return;
    }
    // The digest covers the encoded entries, not the path, so a file edited in place under the
    // same name no longer matches the record.
    const QByteArray digest = stream_digest(encode_stream(step.playlist));
    if (!o.force && record.shows(urgent.path, digest)) {
        step.need = ApplyNeed::Urgent;
        step.words = words(QT_TRANSLATE_NOOP("zelta::Apply", "urgent message until %1"), {until});
    } else if (o.dry_run) {
        step.need = ApplyNeed::WouldSend;
        step.words = words(QT_TRANSLATE_NOOP("zelta::Apply", "would send the urgent message again (until %1)"), {until});
    } else {
        // No words here: sign_end supplies them once the send has ended.
        step.need = ApplyNeed::Send;
    }
}

ApplyStep plan_sign(const Sign& sign, const SignSchedule& s, const ApplyOptions& o, const QTimeZone& zone)
{
    ApplyStep step;
    step.sign = sign;
    const SignRecord record = read_sign_record(sign.name, sign.place);
    // Checked before the schedule, so while a message is in force the due playlist is not even
    // looked up.
    if (const auto urgent = urgent_in_force(record, sign, o.at)) {
        urgent_step(step, record, *urgent, o, zone);
        return step;
    }
    const ScheduleDue d = schedule_due(s, o.at, zone);
    if (d.due == kNothing) {
        step.words = words(QT_TRANSLATE_NOOP("zelta::Apply", "nothing due"));
        return step;
    }
    // With kNothing already handled, a negative due means the schedule's default, which has no
    // entry in rules and so gets a default-made rule.
    const ScheduleRule rule = d.due >= 0 ? s.rules[size_t(d.due)] : ScheduleRule{};
    const QByteArray shown = file_name(d.playlist);
    step.path = d.playlist;
    step.need = ApplyNeed::CannotSend;
    try {
        if (!read_playlist_file(d.playlist, step.playlist)) {
            step.words = words(QT_TRANSLATE_NOOP("zelta::Apply", "cannot send %1: Unable to read %2: %3"),
                               {shown, d.playlist, bytes(not_regular_file_reason(d.playlist))});
            return step;
        }
    } catch (const Exception& e) {
        step.words = words(QT_TRANSLATE_NOOP("zelta::Apply", "cannot send %1: %2"), {shown, bytes(e.message())});
        return step;
    }
    // Fitting comes before both the check and the digest, so each of them sees the playlist as it
    // goes out.
    if (rule.fit)
        fit_playlist(step.playlist);
    // Stops at the first entry that breaks the programme. An as-is rule skips the check
    // altogether.
    if (!rule.as_is)
        for (int i = 0; i < step.playlist.count() && !step.refused; ++i)
            step.refused = breaks_programme(step.playlist.item_at(i));
    // The need is still CannotSend here, and force is not consulted, so forcing does not get a
    // refused playlist out.
    if (step.refused) {
        step.words = o.dry_run ? words(QT_TRANSLATE_NOOP("zelta::Apply", "%1 would not be sent: its texts break the "
                                                                          "programme (add the rule with --fit or --as-is)"),
                                       {shown})
                               : words(QT_TRANSLATE_NOOP("zelta::Apply", "%1 not sent: its texts break the programme "
                                                                          "(add the rule with --fit or --as-is)"),
                                       {shown});
        return step;
    }
    step.checked = true;
    const QByteArray digest = stream_digest(encode_stream(step.playlist));
    // Kept apart from the force test because the dry run needs it again: "--force" is given as the
    // reason only when the sign already shows the playlist.
    const bool showing = record.shows(d.playlist, digest);
    if (!o.force && showing) {
        step.need = ApplyNeed::Showing;
        step.words = words(QT_TRANSLATE_NOOP("zelta::Apply", "already showing %1"), {shown});
    } else if (o.dry_run) {
        step.need = ApplyNeed::WouldSend;
        // Rules are counted from 1 for the reader: due 0 becomes "rule 1", as in "would send menu
        // (rule 1 is due; --force)".
        const QByteArray due = d.due >= 0 ? words(QT_TRANSLATE_NOOP("zelta::Apply", "rule %1"), {QByteArray::number(d.due + 1)})
                                          : words(QT_TRANSLATE_NOOP("zelta::Apply", "the default"));
        step.words = words(QT_TRANSLATE_NOOP("zelta::Apply", "would send %1 (%2 is due; %3)"),
                           {shown, due, showing ? QByteArray("--force") : send_reason(record, d.playlist)});
    } else {
        step.need = ApplyNeed::Send;
    }
    return step;
}

// The order of the tests matters: busy and failed sends are sorted out before the urgent wording,
// so only a completed send is called sent. The step index is left for run_apply to set.
ApplyEnd sign_end(const ApplyStep& step, const SignSendEnd& end, const QTimeZone& zone)
{
    ApplyEnd e;
    // Passed on whatever the result, since a record can fail to be written after a good send too.
    if (!end.record_problem.empty())
        e.problems.push_back(end.record_problem);
    const QByteArray shown = file_name(step.path);
    if (end.result == SendResultKind::Busy) {
        e.result = ApplyResult::Busy;
        e.words = words(QT_TRANSLATE_NOOP("zelta::Apply", "port busy: %1 is held by another program; the schedule tries again"),
                        {QFile::encodeName(step.sign.port)});
    } else if (end.result != SendResultKind::Sent) {
        // The result stays at its default, Failed. A port error, when there is one, is worded in
        // preference to the general outcome.
        const SignOutcome& outcome = end.outcome;
        e.words = words(QT_TRANSLATE_NOOP("zelta::Apply", "cannot send %1: %2"),
                        {shown, bytes(outcome.port_error ? serial_error_line(*outcome.port_error) : outcome_words(outcome))});
    } else if (step.urgent_until) {
        e.result = ApplyResult::Sent;
        e.words = words(QT_TRANSLATE_NOOP("zelta::Apply", "sent the urgent message again (until %1)"),
                        {urgent_when(*step.urgent_until, QDateTime::currentSecsSinceEpoch(), zone).toUtf8()});
    } else {
        e.result = ApplyResult::Sent;
        const int n = step.playlist.count();
        // One entry has its own text because without a translator the %n form would read "1
        // entries". For 3 entries translate() gives "sent %1 (3 entries)", then words() puts in
        // the name.
        e.words = n == 1 ? words(QT_TRANSLATE_NOOP("zelta::Apply", "sent %1 (1 entry)"), {shown})
                         : words(QT_TRANSLATE_N_NOOP("zelta::Apply", "sent %1 (%n entries)"), {shown}, n);
    }
    return e;
}

} // namespace

// Signs and schedules are parallel lists read with the same index, and the indices are not checked
// here. Steps follow the order of which, so a step's position is not the sign's index in the book.
std::vector<ApplyStep> plan_apply(const ScheduleBook& book, const std::vector<int>& which, const ApplyOptions& options,
                                  const QTimeZone& zone)
{
    std::vector<ApplyStep> plan;
    for (const int i : which)
        plan.push_back(plan_sign(book.signs[size_t(i)], book.schedules[size_t(i)], options, zone));
    return plan;
}

void run_apply(const std::vector<ApplyStep>& plan, SendSource source, const SendStop& stop,
               const std::function<void(const ApplyEnd& end)>& done)
{
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Every due sign at once, each ending as it does; urgent messages as
    // what they are.
    for (const bool urgent : {true, false}) {
        std::vector<SignTarget> targets;
        // Maps a target's position back to its step: with ordinary sends at plan positions 0 and
        // 2, target 1 is step 2.
        std::vector<int> of;
        for (size_t i = 0; i < plan.size(); ++i)
            if (plan[i].need == ApplyNeed::Send && plan[i].urgent_until.has_value() == urgent) {
                targets.push_back({plan[i].sign, &plan[i].playlist, plan[i].path});
                of.push_back(int(i));
            }
        // A stop requested before a group starts skips that group, and done is not called for its
        // steps.
        if (targets.empty() || stop.requested())
            continue;
        // The callback uses of, zone and done by reference, so it relies on this call returning
        // only after its last callback.
        send_to_named_signs(targets, urgent ? SendSource::Urgent : source, stop, {},
                            [&](int target, const SignSendEnd& end) {
                                const int at = of[size_t(target)];
                                const ApplyStep& s = plan[size_t(at)];
                                ApplyEnd e = sign_end(s, end, zone);
                                e.step = at;
                                // An urgent message's mark stays: the send keeps it for the
                                // message's own programme.
                                done(e);
                            });
    }
}

} // namespace zelta
