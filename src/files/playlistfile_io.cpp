// File access of playlist files; kept apart so that the parser builds without Qt.
#include "files/playlistfile.h"

#include "model/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <vector>

namespace zelta {

namespace {

// Feeds the file to the reader in pieces; false when it cannot be read to
// its end. Files from 2 GiB on count as unreadable, as for IniFile::read_file.
bool read_pieces(const QString& path, PlaylistReader& reader)
{
    constexpr qint64 kLimit = 0x7FFFFFFF;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || file.size() > kLimit)
        return false;
    // One piece at a time, the same memory for each.
    std::vector<char> piece(256 * 1024);
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(piece.data(), qint64(piece.size()));
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        total += n;
        if (total > kLimit)
            return false;
        reader.read(std::string_view(piece.data(), std::size_t(n)));
    }
}

} // namespace

bool read_playlist_file(const QString& path, const std::function<void(int count)>& begin,
                        const std::function<void(TTextItem&& entry)>& add)
{
    if (!QFileInfo(path).isFile())
        return false;
    PlaylistReader reader;
    // A file that exists but cannot be read holds no entries.
    if (!read_pieces(path, reader))
        reader = PlaylistReader();
    reader.finish(begin, add);
    return true;
}

bool read_playlist_file(const QString& path, Playlist& out)
{
    Playlist loaded;
    const bool found = read_playlist_file(
        path, [&](int n) { loaded.reserve(n); },
        [&](TTextItem&& e) { loaded.append(std::move(e)); });
    if (found)
        out = std::move(loaded);
    return found;
}

void write_playlist_file(const QString& path, const Playlist& playlist)
{
    IniFile ini;
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink()) {
        // Never replace a file whose content could not be kept.
        auto existing = IniFile::read_file(path);
        if (!existing)
            throw EIniFileException("Unable to write to " + info.absoluteFilePath().toStdString());
        ini = std::move(*existing);
    }
    write_playlist(ini, playlist);
    ini.write_file(path);
}

} // namespace zelta
