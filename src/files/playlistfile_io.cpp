// File access of playlist files; kept apart so that the parser builds without Qt.
#include "files/playlistfile.h"

#include "model/errors.h"

#include <QFileInfo>
#include <QString>

#include <algorithm>

namespace zelta {

bool read_playlist_file(const QString& path, const std::function<void(int count)>& begin,
                        const std::function<void(TTextItem&& entry)>& add)
{
    if (!QFileInfo(path).isFile())
        return false;
    // A file that exists but cannot be read holds no entries.
    const IniFile ini = IniFile::read_file(path).value_or(IniFile());
    const int n = playlist_entry_count(ini);
    begin(n);
    read_playlist_entries(ini, n, add);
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

QString with_playlist_extension(const QString& path)
{
    const qsizetype last = std::max(path.lastIndexOf(u'.'), path.lastIndexOf(u'/'));
    if (last >= 0 && path[last] == u'.')
        return path.left(last) + QStringLiteral(".zvl");
    return path + QStringLiteral(".zvl");
}

} // namespace zelta
