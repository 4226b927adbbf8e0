/*
 * Loads and stores what each sign shows, one record file a sign. Reading picks the path, parses
 * the file and maps its text keys to enums through small tables that writing uses the other way
 * round; a file that is absent or unreadable gives state Unknown with a reason, not an exception.
 * Changes go through update_sign_record, which holds one lock over the reading, the caller's
 * change and the writing. The older folder is looked at only by read_sign_record, while the sign
 * has no file in the present one.
 */
#include "signs/signrecord.h"

#include "files/filelock.h"
#include "model/errors.h"
#include "signs/recordfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace zelta {
namespace {

// A file name leaves room for the lock file beside it (".NAME.lock") within
// the 255 bytes of a name.
constexpr qsizetype kMaxFileName = 200;

// These keys are stored in the files: after a key is changed, records holding the former one match
// no row and the field keeps its default.
const struct {
    SendSource source;
    const char* key;
} kSources[] = {{SendSource::Window, "window"},
                {SendSource::Zeltactl, "zeltactl"},
                {SendSource::Schedule, "schedule"},
                {SendSource::Urgent, "urgent"},
                {SendSource::Mqtt, "mqtt"}};

// Unknown has no row, so such a record is written without a "state" and reads back as Unknown.
const struct {
    SignState state;
    const char* key;
} kStates[] = {{SignState::Shows, "shows"}, {SignState::Incomplete, "incomplete"}, {SignState::Sending, "sending"}};

const struct {
    SendResultKind result;
    const char* key;
} kResults[] = {{SendResultKind::Sent, "sent"},       {SendResultKind::Incomplete, "incomplete"},
                {SendResultKind::Failed, "failed"},   {SendResultKind::Sending, "sending"},
                {SendResultKind::Busy, "busy"},       {SendResultKind::Refused, "refused"}};

// The offset is written out, as in "12:00:00+02:00", so the text still names the same moment after
// the machine's time zone changes. An invalid time becomes empty text.
QString time_text(const QDateTime& t)
{
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

// Empty or malformed text gives an invalid time, which for urgent_until means no message.
QDateTime time_of(const std::string& text)
{
    return QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
}

// The context must be the one given to QT_TRANSLATE_NOOP at the callers, or the translation is not
// found.
std::string tr_text(const char* source)
{
    return message_text("zelta::SignRecord", source);
}

SignRecord unknown(const QString& sign, const std::string& reason)
{
    SignRecord r;
    r.sign = sign;
    r.reason = QString::fromStdString(reason);
    return r;
}

SignRecord never_sent(const QString& sign)
{
    SignRecord r = unknown(sign, tr_text(QT_TRANSLATE_NOOP("zelta::SignRecord", "nothing was sent yet")));
    r.never_sent = true;
    return r;
}

// Lenient on purpose of reading: a key that matches no table row leaves the field's default, and a
// missing or malformed number becomes 0.
SignRecord from_record(const QString& sign, const Record& rec)
{
    SignRecord r;
    r.sign = sign;
    const std::string state = rec.value("state");
    for (const auto& s : kStates)
        if (state == s.key)
            r.state = s.state;
    const std::string source = rec.value("source");
    for (const auto& s : kSources)
        if (source == s.key)
            r.source = s.source;
    const std::string result = rec.value("result");
    for (const auto& s : kResults)
        if (result == s.key)
            r.result = s.result;
    r.playlist = QByteArray::fromStdString(rec.value("playlist"));
    r.entries = QByteArray::fromStdString(rec.value("entries")).toInt();
    r.sent = QByteArray::fromStdString(rec.value("sent")).toInt();
    r.digest = QByteArray::fromStdString(rec.value("sha256"));
    r.at = time_of(rec.value("at"));
    r.reason = QString::fromStdString(rec.value("reason"));
    r.error = QString::fromStdString(rec.value("error"));
    r.result_at = time_of(rec.value("result_at"));
    r.urgent_until = time_of(rec.value("urgent_until"));
    // No reason is stored for this state, so it is supplied here; the state itself stays Sending.
    if (r.state == SignState::Sending)
        r.reason = QString::fromStdString(tr_text(QT_TRANSLATE_NOOP("zelta::SignRecord", "a send was interrupted")));
    // Without a digest there is nothing to compare a playlist's bytes with, so the claim is
    // dropped.
    if (r.state == SignState::Shows && r.digest.isEmpty())
        r.state = SignState::Unknown;
    return r;
}

// Some fields are written only where they mean something: "sent" and "reason" for Incomplete,
// "result_at" along with a result. A Shows record therefore reads back with sent at 0.
Record to_record(const SignRecord& r)
{
    Record rec{"sign", 0, {}};
    rec.set("name", r.sign.toStdString());
    for (const auto& s : kStates)
        if (r.state == s.state)
            rec.set("state", s.key);
    rec.set("source", source_key(r.source));
    rec.set("playlist", r.playlist.toStdString());
    rec.set("entries", std::to_string(r.entries));
    if (r.state == SignState::Incomplete)
        rec.set("sent", std::to_string(r.sent));
    rec.set("sha256", r.digest.toStdString());
    rec.set("at", time_text(r.at).toStdString());
    if (!r.reason.isEmpty() && r.state == SignState::Incomplete)
        rec.set("reason", r.reason.toStdString());
    if (r.result != SendResultKind::None) {
        rec.set("result", result_key(r.result));
        rec.set("result_at", time_text(r.result_at).toStdString());
    }
    if (!r.error.isEmpty())
        rec.set("error", r.error.toStdString());
    if (r.urgent_until.isValid())
        rec.set("urgent_until", time_text(r.urgent_until).toStdString());
    return rec;
}

// The name as one file name: "/" and "." cannot mislead, and bytes that
// might not show well are written %XX.
QByteArray encoded_name(const QString& sign)
{
    // The first list is left as it is, the second is escaped although percent encoding would
    // normally spare it: "Bar 1.2" becomes "Bar 1%2E2". Escaping "~" keeps it free as the mark of
    // a shortened name in sign_record_path.
    return sign.toUtf8().toPercentEncoding(" ,;=@+()[]'!-_", ".~");
}

SignRecord read_path(const QString& sign, const QByteArray& path)
{
    std::optional<RecordFileContent> content;
    try {
        content = read_record_file(path);
    } catch (const Exception& e) {
        return unknown(sign, e.message());
    }
    if (!content)
        return never_sent(sign);
    // The name inside the record decides, not the file's name, so a file that holds another sign's
    // record is not taken for this one's.
    for (const Record& rec : content->records) {
        if (rec.kind == "sign" && QString::fromStdString(rec.value("name")) == sign)
            return from_record(sign, rec);
        // The record of the schedule alone, from before every send was
        // recorded: a hand send since may have changed the sign.
        if (rec.kind == "sent" && QString::fromStdString(rec.value("sign")) == sign)
            return unknown(sign, tr_text(QT_TRANSLATE_NOOP("zelta::SignRecord",
                                                           "only the schedule's sends were recorded then")));
    }
    return never_sent(sign);
}

// Where the schedule alone kept what it last sent.
QByteArray older_record_path(const QString& sign, SignPlace place)
{
    // Swaps the last folder, "signs", for its sibling "sent". The name is used at full length
    // here, without the shortening of sign_record_path.
    const QByteArray folder = sign_record_folder(place);
    return folder.left(folder.lastIndexOf('/')) + "/sent/" + encoded_name(sign) + ".ini";
}

} // namespace

// The path alone is not enough, since the file may have been edited after it was sent; the digest
// catches that. The check for an empty digest keeps two missing ones from counting as equal.
bool SignRecord::shows(const QByteArray& path, const QByteArray& bytes_digest) const
{
    return state == SignState::Shows && playlist == path && !digest.isEmpty() && digest == bytes_digest;
}

const char* source_key(SendSource source)
{
    for (const auto& s : kSources)
        if (s.source == source)
            return s.key;
    return "zeltactl";
}

// None has no row and gives empty text; to_record leaves the result out in that case.
const char* result_key(SendResultKind result)
{
    for (const auto& s : kResults)
        if (s.result == result)
            return s.key;
    return "";
}

QByteArray sign_record_folder(SignPlace place)
{
    // An unset variable reads as empty and so fails the same test as a relative path; both give
    // the default folder.
    if (place == SignPlace::Machine) {
        const QByteArray dir = qgetenv("ZELTA_SYSTEM_STATE_DIR");
        return (dir.startsWith('/') ? dir : QByteArray("/var/lib/zelta-control")) + "/signs";
    }
    // Relative values are to be ignored (XDG base directories).
    QByteArray base = qgetenv("XDG_STATE_HOME");
    if (!base.startsWith('/'))
        base = QFile::encodeName(QDir::homePath()) + "/.local/state";
    return base + "/zelta-control/signs";
}

QByteArray sign_record_path(const QString& sign, SignPlace place)
{
    QByteArray name = encoded_name(sign);
    // The 4 is for ".ini". An encoded name of up to 196 bytes is kept whole; a longer one is cut
    // to 200 - 4 - 1 - 32 = 163 bytes, then "~" and 32 hex digits bring it back to 196. The digest
    // is taken over the whole name, so two long names with the same beginning still get different
    // files.
    if (name.size() + 4 > kMaxFileName) {
        const QByteArray digest =
            QCryptographicHash::hash(sign.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
        name.truncate(kMaxFileName - 4 - 1 - digest.size());
        // Not in the middle of a %XX.
        if (const qsizetype percent = name.lastIndexOf('%'); percent >= name.size() - 2 && percent >= 0)
            name.truncate(percent);
        name += '~' + digest;
    }
    return sign_record_folder(place) + '/' + name + ".ini";
}

SignRecord read_sign_record(const QString& sign, SignPlace place)
{
    const QByteArray path = sign_record_path(sign, place);
    if (!QFile::exists(QFile::decodeName(path))) {
        const QByteArray older = older_record_path(sign, place);
        if (QFile::exists(QFile::decodeName(older)))
            return read_path(sign, older);
    }
    return read_path(sign, path);
}

void update_sign_record(const QString& sign, SignPlace place, const std::function<void(SignRecord&)>& change)
{
    const QByteArray path = sign_record_path(sign, place);
    // The lock is on a file of its own because the record is replaced when written, and a lock on
    // the replaced file would not keep out a writer who opens the new one.
    const FileLock lock = FileLock::lock(beside_lock_file(path), kEditLockWait, path);
    if (!lock)
        throw EIniFileException(lock.error());
    // Reads the present path only, never the older folder. An unreadable record comes back as
    // Unknown with default fields, so the write below replaces it.
    SignRecord r = read_path(sign, path);
    // The reason of an Unknown record was made up for the reader; left in, it would be stored if
    // the change sets Incomplete without a reason of its own.
    if (r.state == SignState::Unknown)
        r.reason.clear();
    change(r);
    // Set after the change, which may assign a whole other record to r: the name must match the
    // file, or read_path would not find it again.
    r.sign = sign;
    write_record_file(path, {"; What this sign shows, as the last send to it left it."}, {to_record(r)});
}

QByteArray stream_digest(const std::string& stream)
{
    return QCryptographicHash::hash(QByteArrayView(stream.data(), qsizetype(stream.size())), QCryptographicHash::Sha256)
        .toHex();
}

} // namespace zelta
