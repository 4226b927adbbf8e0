// File access of playlist files; kept apart so that the parser builds without Qt.
#include "files/playlistfile.h"

#include "model/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>

namespace zelta {

namespace {

// Feeds the file to the reader in pieces; false when it cannot be read to
// its end (or is too large, as for IniFile::read_file).
bool read_pieces(const QString& path, PlaylistReader& reader)
{
    constexpr auto kLimit = static_cast<qint64>(ini::kMaxFileBytes);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() > kLimit)
        return false;
    // One small piece, used again and again: memory that stays in the cache.
    constexpr qint64 kPiece = 64 * 1024;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(piece.get(), kPiece);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        total += n;
        if (total > kLimit)
            return false;
        reader.read(std::string_view(piece.get(), std::size_t(n)));
    }
}

// The playlist in the file at path; nullopt when path names no regular file.
std::optional<Playlist> load(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    PlaylistReader reader;
    // A file that exists but cannot be read holds no entries.
    if (!read_pieces(path, reader))
        return Playlist();
    return reader.finish();
}

} // namespace

bool read_playlist_file(const QString& path, const std::function<void(int count)>& begin,
                        const std::function<void(TTextItem&& entry)>& add)
{
    std::optional<Playlist> loaded = load(path);
    if (!loaded)
        return false;
    begin(loaded->count());
    for (int i = 0; i < loaded->count(); ++i)
        add(std::move(loaded->item_at(i)));
    return true;
}

bool read_playlist_file(const QString& path, Playlist& out)
{
    std::optional<Playlist> loaded = load(path);
    if (loaded)
        out = std::move(*loaded);
    return loaded.has_value();
}

void write_playlist_file(const QString& path, const Playlist& playlist)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        write_file_safely(path, [&](const ChunkSink& sink) { write_new_playlist(playlist, sink); });
        return;
    }
    // Never replace a file whose content could not be kept.
    std::optional<IniFile> existing = IniFile::read_file(path);
    if (!existing)
        throw EIniFileException("Unable to write to " + info.absoluteFilePath().toStdString());
    write_playlist(*existing, playlist);
    existing->write_file(path);
}

QString with_playlist_extension(const QString& path)
{
    const qsizetype last = std::max(path.lastIndexOf(u'.'), path.lastIndexOf(u'/'));
    if (last >= 0 && path[last] == u'.')
        return path.left(last) + QStringLiteral(".zvl");
    return path + QStringLiteral(".zvl");
}

} // namespace zelta
