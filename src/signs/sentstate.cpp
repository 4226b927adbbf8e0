/*
 * Keeps one small record file per sign about the last playlist sent to it. write_sent() and
 * read_sent() find the file through sent_file_path(), which builds on sent_folder(), so a changed
 * folder or name encoding leaves earlier records unfound. stream_digest() makes the hex text meant
 * for the record's stream_sha.
 */
#include "signs/sentstate.h"

#include "model/errors.h"
#include "signs/recordfile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace zelta {

QByteArray sent_folder()
{
    // Relative values are to be ignored (XDG base directories).
    QByteArray base = qgetenv("XDG_STATE_HOME");
    if (!base.startsWith('/'))
        base = QFile::encodeName(QDir::homePath()) + "/.local/state";
    return base + "/zelta-control/sent";
}

QByteArray sent_file_path(const QString& sign)
{
    // "." and "~" would pass unencoded by default, so the second list forces them: "Shop/A.1"
    // becomes "Shop%2FA%2E1.ini".
    return sent_folder() + '/' + sign.toUtf8().toPercentEncoding(" ,;=@+()[]'!-_", ".~") + ".ini";
}

std::optional<SentRecord> read_sent(const QString& sign)
{
    std::optional<RecordFileContent> content;
    try {
        content = read_record_file(sent_file_path(sign));
    } catch (const Exception&) {
        return std::nullopt;
    }
    if (!content || content->records.empty())
        return std::nullopt;
    const Record& r = content->records.front();
    SentRecord s;
    s.playlist = QByteArray::fromStdString(r.value("playlist"));
    s.stream_sha = QByteArray::fromStdString(r.value("sha256"));
    // toInt() gives 0 for a text that is no number, so a bad count alone does not void the record;
    // an empty playlist or digest does.
    s.entries = QByteArray::fromStdString(r.value("entries")).toInt();
    s.at = QString::fromStdString(r.value("at"));
    if (s.playlist.isEmpty() || s.stream_sha.isEmpty())
        return std::nullopt;
    return s;
}

void write_sent(const QString& sign, const SentRecord& s)
{
    Record r{"sent", 0, {}};
    r.set("sign", sign.toStdString());
    r.set("playlist", s.playlist.toStdString());
    r.set("sha256", s.stream_sha.toStdString());
    r.set("entries", std::to_string(s.entries));
    r.set("at", s.at.toStdString());
    write_record_file(sent_file_path(sign), {"; The last playlist sent to this sign by 'zeltactl schedule apply'."}, {r});
}

QByteArray stream_digest(const std::string& stream)
{
    return QCryptographicHash::hash(QByteArrayView(stream.data(), qsizetype(stream.size())), QCryptographicHash::Sha256).toHex();
}

} // namespace zelta
