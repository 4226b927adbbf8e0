// File access of IniFile; kept apart so that the parser builds without Qt.
#include "files/inifile.h"

#include "model/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>

namespace zelta {

std::optional<IniFile> IniFile::read_file(const QString& path)
{
    // Only a regular file: a FIFO or device could block or never end.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    constexpr auto kLimit = static_cast<qint64>(ini::kMaxFileBytes);
    const qint64 size = file.size();
    if (size > kLimit)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(static_cast<std::size_t>(got));
    // The file may have grown since its size was taken.
    char chunk[65536];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        if (static_cast<qint64>(bytes.size()) + n > kLimit)
            return std::nullopt;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return IniFile(std::move(bytes));
}

void write_file_safely(const QString& path, const std::function<void(const ChunkSink& sink)>& produce)
{
    QSaveFile file(path);
    file.setDirectWriteFallback(false); // never write the old file in place
    bool ok = file.open(QIODevice::WriteOnly);
    if (ok) {
        produce([&](std::string_view chunk) {
            const auto n = static_cast<qint64>(chunk.size());
            ok = ok && file.write(chunk.data(), n) == n;
        });
        ok = ok && file.commit();
    }
    if (!ok) {
        file.cancelWriting();
        throw EIniFileException("Unable to write to " + QFileInfo(path).absoluteFilePath().toStdString());
    }
}

void IniFile::write_file(const QString& path) const
{
    write_file_safely(path, [this](const ChunkSink& sink) { write_to(sink); });
}

} // namespace zelta
