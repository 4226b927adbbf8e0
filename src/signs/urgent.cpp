#include "signs/urgent.h"

#include "files/playlistfile.h"
#include "model/errors.h"
#include "signs/schedule.h"
#include "signs/scheduleinstall.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace zelta {

std::optional<int64_t> parse_urgent_duration(QStringView text)
{
    static const QRegularExpression form(QStringLiteral("^(?:(\\d{1,3})h)?(?:(\\d{1,5})m)?$"));
    const QRegularExpressionMatch m = form.match(text.toString());
    if (text.isEmpty() || !m.hasMatch())
        return std::nullopt;
    const int64_t seconds = m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60;
    if (seconds <= 0)
        return std::nullopt;
    return seconds;
}

std::optional<int64_t> parse_local_time(QStringView text, const QTimeZone& zone)
{
    const QStringView t = text.trimmed();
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
        return at > now ? at : wall_to_instant(zone, today.addDays(1), *clock);
    }
    if (text.trimmed().size() <= 10) // a date alone is no end a person means
        return std::nullopt;
    return parse_local_time(text, zone);
}

QString urgent_end_problem(int64_t until, int64_t now)
{
    if (until <= now)
        return QCoreApplication::translate("zelta::Urgent", "the end has passed already");
    if (until - now > kUrgentLongest)
        return QCoreApplication::translate("zelta::Urgent", "the end is more than 7 days ahead");
    return {};
}

QString urgent_when(int64_t t, int64_t now, const QTimeZone& zone)
{
    const QDateTime at = local_time(zone, t);
    return at.toString(at.date() == local_time(zone, now).date() ? QStringLiteral("HH:mm") : QStringLiteral("yyyy-MM-dd HH:mm"));
}

QByteArray urgent_playlist_path(const QString& sign, SignPlace place)
{
    // Beside the records' folder, named as the sign's record is.
    const QByteArray record = sign_record_path(sign, place);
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
    const bool was = urgent_in_force(sign, now).has_value();
    if (read_sign_record(sign.name, sign.place).urgent_until.isValid())
        update_sign_record(sign.name, sign.place, [](SignRecord& r) { r.urgent_until = {}; });
    QFile::remove(QFile::decodeName(urgent_playlist_path(sign.name, sign.place)));
    return was;
}

std::vector<int64_t> urgent_ends(const std::vector<Sign>& signs, int64_t now)
{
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
    try {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        install_schedule_units(planned_schedule_units(load_schedules(), system, program, QDate::currentDate(), zone), system);
    } catch (const Exception& e) {
        why = e.message();
        return false;
    }
    return true;
}

} // namespace zelta
