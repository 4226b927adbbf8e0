#include "signs/signstatus.h"

#include "files/playlistfile.h"
#include "files/playlistjson.h"
#include "link/fit.h"
#include "link/stream.h"
#include "model/errors.h"

#include <QCoreApplication>
#include <QFile>

namespace zelta {
namespace {

constexpr const char* kContext = "zelta::SignStatus";

QString tr_words(const char* source)
{
    return QCoreApplication::translate(kContext, source);
}

QString file_name(const QByteArray& path)
{
    return QFile::decodeName(path.mid(path.lastIndexOf('/') + 1));
}

// "11:00" today, "2027-01-03 11:00" on another day.
QString when(const QDateTime& t, int64_t now, const QTimeZone& zone)
{
    const QDateTime local = t.toTimeZone(zone);
    if (local.date() == QDateTime::fromSecsSinceEpoch(now, zone).date())
        return local.toString(QStringLiteral("HH:mm"));
    return local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString by_words(SendSource source)
{
    switch (source) {
    case SendSource::Window:
        return tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "sent from the window"));
    case SendSource::Zeltactl:
        return tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "sent by zeltactl"));
    case SendSource::Schedule:
        return tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "sent by the schedule"));
    case SendSource::Urgent:
        return tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "sent as an urgent message"));
    case SendSource::Mqtt:
        return tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "sent over MQTT"));
    }
    return {};
}

QString entries_words(int n)
{
    return n == 1 ? tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "1 entry"))
                  : QCoreApplication::translate(kContext, QT_TRANSLATE_N_NOOP("zelta::SignStatus", "%n entries"), nullptr, n);
}

QString shown_name(const QByteArray& path)
{
    return path.isEmpty() ? tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "entries without a file")) : file_name(path);
}

// The digest of what the schedule would send of path (fitted as the rule says).
QByteArray due_digest(const QByteArray& path, bool fit)
{
    Playlist p;
    try {
        if (!read_playlist_file(path, p))
            return {};
    } catch (const Exception&) {
        return {};
    }
    if (fit)
        fit_playlist(p);
    return stream_digest(encode_stream(p));
}

QString json_text(const QString& s)
{
    QString out;
    append_json_string(out, s);
    return out;
}

QString json_time(const QDateTime& t)
{
    return t.isValid() ? json_text(t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate)) : QStringLiteral("null");
}

} // namespace

SignStatus sign_status(const Sign& sign, const SignSchedule* schedule, int64_t now, const QTimeZone& zone)
{
    SignStatus s;
    s.record = read_sign_record(sign.name, sign.place);
    const SignRecord& r = s.record;
    bool fit = false;
    if (schedule) {
        const ScheduleDue d = schedule_due(*schedule, now, zone);
        if (d.due != kNothing) {
            s.due = d.playlist;
            fit = d.due >= 0 && schedule->rules[size_t(d.due)].fit;
        }
        if (d.until) {
            s.next_at = d.until;
            s.next = schedule_due(*schedule, *d.until, zone).playlist;
        }
    }
    // An urgent message in force holds the sign: the schedule waits for its end.
    const bool urgent = r.urgent_until.isValid() && r.urgent_until.toSecsSinceEpoch() > now;
    if (urgent)
        s.urgent_until = r.urgent_until.toSecsSinceEpoch();
    s.corrects = !urgent && !s.due.isEmpty() && !r.shows(s.due, due_digest(s.due, fit));
    // A sign never sent to has nothing that failed.
    s.failure = (r.state != SignState::Shows && !r.never_sent)
                || r.result == SendResultKind::Failed || r.result == SendResultKind::Busy
                || r.result == SendResultKind::Refused;

    QString line = sign.name + QLatin1String(": ");
    switch (r.state) {
    case SignState::Shows:
        line += tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "shows %1 (%2) since %3, %4"))
                    .arg(shown_name(r.playlist), entries_words(r.entries), when(r.at, now, zone), by_words(r.source));
        break;
    case SignState::Incomplete:
        line += (r.entries == 1 ? tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "incomplete, %1 of 1 entry at %2 (%3)"))
                                : QCoreApplication::translate(kContext,
                                                              QT_TRANSLATE_N_NOOP("zelta::SignStatus",
                                                                                  "incomplete, %1 of %n entries at %2 (%3)"),
                                                              nullptr, int(r.entries)))
                    .arg(r.sent)
                    .arg(when(r.at, now, zone), r.reason);
        break;
    case SignState::Sending:
    case SignState::Unknown:
        line += tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "unknown (%1)")).arg(r.reason);
        break;
    }
    // The last attempt failed without reaching the sign: what it shows stands.
    if (r.state == SignState::Shows
        && (r.result == SendResultKind::Failed || r.result == SendResultKind::Busy || r.result == SendResultKind::Refused))
        line += tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "; the last send at %1 failed: %2"))
                    .arg(when(r.result_at, now, zone), r.error);
    if (urgent)
        line += QCoreApplication::translate("zelta::Urgent", QT_TRANSLATE_NOOP("zelta::Urgent", "; urgent message until %1, then the schedule"))
                    .arg(when(r.urgent_until, now, zone));
    else if (s.corrects)
        line += (r.state == SignState::Shows
                     ? tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "; the schedule sends %1 at its next run"))
                     : tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "; the schedule sends %1 again at its next run")))
                    .arg(file_name(s.due));
    else if (s.next_at)
        line += s.next.isEmpty()
                    ? tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "; next: nothing at %1"))
                          .arg(when(QDateTime::fromSecsSinceEpoch(*s.next_at, zone), now, zone))
                    : tr_words(QT_TRANSLATE_NOOP("zelta::SignStatus", "; next: %1 at %2"))
                          .arg(file_name(s.next), when(QDateTime::fromSecsSinceEpoch(*s.next_at, zone), now, zone));
    s.words = line;
    return s;
}

QString sign_status_json(const SignStatus& s)
{
    const SignRecord& r = s.record;
    const char* state = r.state == SignState::Shows        ? "shows"
                        : r.state == SignState::Incomplete ? "incomplete"
                                                           : "unknown";
    const auto path = [](const QByteArray& p) { return p.isEmpty() ? QStringLiteral("null") : json_text(QFile::decodeName(p)); };
    const bool known = r.state == SignState::Shows || r.state == SignState::Incomplete;
    return QStringLiteral("{\"sign\": %1, \"state\": \"%2\", \"playlist\": %3, \"entries\": %4, \"sent\": %5, "
                          "\"sha256\": %6, \"at\": %7, \"source\": %8, \"reason\": %9, \"result\": %10, \"error\": %11, "
                          "\"due\": %12, \"next\": %13, \"next_at\": %14, \"corrects\": %15, \"urgent_until\": %16, \"text\": %17}")
        .arg(json_text(r.sign), QLatin1String(state), known ? path(r.playlist) : QStringLiteral("null"),
             known ? QString::number(r.entries) : QStringLiteral("null"),
             known ? QString::number(r.state == SignState::Shows ? r.entries : r.sent) : QStringLiteral("null"),
             known ? json_text(QString::fromLatin1(r.digest)) : QStringLiteral("null"), known ? json_time(r.at) : QStringLiteral("null"),
             known ? json_text(QLatin1String(source_key(r.source))) : QStringLiteral("null"),
             r.reason.isEmpty() ? QStringLiteral("null") : json_text(r.reason))
        .arg(r.result == SendResultKind::None ? QStringLiteral("null") : json_text(QLatin1String(result_key(r.result))),
             r.error.isEmpty() ? QStringLiteral("null") : json_text(r.error), path(s.due), path(s.next),
             s.next_at ? json_time(QDateTime::fromSecsSinceEpoch(*s.next_at, QTimeZone::systemTimeZone())) : QStringLiteral("null"),
             QLatin1String(s.corrects ? "true" : "false"),
             s.urgent_until ? json_time(r.urgent_until) : QStringLiteral("null"),
             json_text(s.words));
}

} // namespace zelta
