// File access of playlist files; kept apart so that the parser builds without Qt.
#include "files/playlistfile.h"

#include "files/fileio.h"
#include "model/errors.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>

namespace zelta {

namespace {

// The playlist in the file at path; nullopt when path names no regular file.
std::optional<Playlist> load(const QByteArray& path, std::string* count_beyond = nullptr)
{
    PlaylistReader reader;
    if (!read_file_pieces(path, ini::kMaxFileBytes, [](std::size_t) {},
                          [&](std::string_view piece) { reader.read(piece); }))
        return std::nullopt;
    PlaylistFileFacts facts;
    Playlist playlist = reader.finish(&facts);
    // Checked before count_beyond is set, so a refused file leaves the caller's string as it was.
    if (!facts.is_playlist())
        throw ENotPlaylistFile(absolute_file_path(path).toStdString());
    if (count_beyond)
        *count_beyond = std::move(facts.count_beyond);
    return playlist;
}

} // namespace

bool read_playlist_file(const QByteArray& path, const std::function<void(int count)>& begin,
                        const std::function<void(TTextItem&& entry)>& add)
{
    // The whole file is loaded before the first callback, so add only ever gets entries of a
    // playlist that was read completely.
    std::optional<Playlist> loaded = load(path);
    if (!loaded)
        return false;
    begin(loaded->count());
    for (int i = 0; i < loaded->count(); ++i)
        add(std::move(loaded->item_at(i)));
    return true;
}

bool read_playlist_file(const QByteArray& path, Playlist& out, std::string* count_beyond)
{
    std::optional<Playlist> loaded = load(path, count_beyond);
    if (loaded)
        out = std::move(*loaded);
    return loaded.has_value();
}

void write_playlist_file(const QByteArray& path, const Playlist& playlist)
{
    struct stat st;
    // lstat looks at a link itself, so a link whose target is missing counts as existing and goes
    // to the reading path below, which refuses it. An empty path, or one with a null byte at which
    // the C string would end early, goes straight to write_file_safely.
    if (path.isEmpty() || path.contains('\0') || ::lstat(path.constData(), &st) != 0) {
        write_file_safely(path, [&](const ChunkSink& sink) { write_new_playlist(playlist, sink); });
        return;
    }
    // Never replace a file whose content could not be kept.
    std::optional<IniFile> existing;
    try {
        // For 3 entries the scope takes "info" and TxItem(0x0) to TxItem(0x2); a section
        // TxItem(0x3) stays in the bytes unindexed.
        existing = IniFile::read_file(path, playlist_save_scope(playlist.count()));
        if (!existing) {
            // stat follows links: a dangling one fails with ENOENT, a folder gives EISDIR, and
            // anything else that is no regular file, such as a pipe, gives EINVAL.
            const int code = ::stat(path.constData(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            throw EIniFileException(write_failure(path, code));
        }
        // Playlist lines are never mixed into a picture or a text.
        if (existing->holds_bytes() && !existing->has_section("info"))
            throw ENotPlaylistFile(absolute_file_path(path).toStdString());
        write_playlist(*existing, playlist);
    } catch (const EFileReadError& e) {
        throw EIniFileException(write_failure(path, e.code()));
    } catch (const std::length_error&) {
        throw EIniFileException(write_failure(path, EFBIG));
    } catch (const std::bad_alloc&) {
        // Frees the old file's bytes and index first, since building the message takes memory too.
        existing.reset();
        throw EIniFileException(write_failure(path, ENOMEM));
    }
    // Outside the try, so what write_file throws passes on unchanged.
    existing->write_file(path);
}

QByteArray with_playlist_extension(const QByteArray& path)
{
    // The later of the two decides: in "plans.old/week" the "/" at 9 beats the "." at 5, so that
    // dot is no extension. With neither, both are -1 and path is not indexed.
    const qsizetype last = std::max(path.lastIndexOf('.'), path.lastIndexOf('/'));
    if (last >= 0 && path[last] == '.')
        return path.left(last) + ".zvl";
    return path + ".zvl";
}

} // namespace zelta
