#pragma once
// What each sign was last sent successfully: kept in
// $XDG_STATE_HOME/zelta-control/sent/ (~/.local/state/... when unset), one
// record file a sign, so that a scheduled apply sends a sign its playlist
// only when the sign does not show it already, and status can tell.
#include <QByteArray>
#include <QString>

#include <optional>

namespace zelta {

struct SentRecord {
    QByteArray playlist;   // the file's absolute path
    QByteArray stream_sha; // SHA-256 of the bytes on the line, in hex
    int entries = 0;
    QString at; // local "YYYY-MM-DD HH:MM:SS"
};

QByteArray sent_folder();
// The record's file: the sign's name with "/", "%", "." and bytes outside
// printable ASCII written %XX, so that any name is one file name.
QByteArray sent_file_path(const QString& sign);

// nullopt when the sign was never sent to (or its record is unreadable:
// the next apply sends again, which is safe).
std::optional<SentRecord> read_sent(const QString& sign);
// Throws EIniFileException when it cannot be written.
void write_sent(const QString& sign, const SentRecord& record);
// The hex SHA-256 of a byte stream.
QByteArray stream_digest(const std::string& stream);

} // namespace zelta
