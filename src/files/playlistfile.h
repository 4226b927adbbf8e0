#pragma once
// Playlist files (.zvl): an INI file with the section "info" ("sig",
// "icount") and one section "TxItem(0x<i>)" per entry ("Text", "Mode",
// "Speed", "Duration", "Blink", and "Inverse" for inverse entries).
//
// The functions on IniFile are plain C++; the file functions use Qt.
#include "files/inifile.h"
#include "files/playlistreader.h"
#include "model/playlist.h"

#include <functional>
#include <string>
#include <string_view>

class QByteArray;

namespace zelta {

// "TxItem(0x<index in lower-case hex, no leading zeros>)".
std::string playlist_section_name(int index);

// Writes "sig", "icount" and every entry's keys in their order. "Inverse=1"
// follows "Blink" in an inverse entry's section; "Inverse=0" only replaces
// a key that the section holds already. Entry sections beyond the count
// that ini already holds stay as they are.
void write_playlist(IniFile& ini, const Playlist& playlist);
// The names that write_playlist of count entries writes: an IniFile read
// with this scope indexes nothing else, and write_playlist gives the same
// bytes in it.
IniFile::Scope playlist_save_scope(int count);
// The bytes that write_playlist gives in an empty IniFile (the writing
// form), made straight from the entries, without an index.
void write_new_playlist(const Playlist& playlist, const ChunkSink& sink);

// The playlist that the bytes of a file hold (PlaylistReader): "icount"
// entries, at most max_entries; a missing key gives its default (text
// empty, mode 0, speed 1, duration 1, blink and inverse off); speed and
// duration keep the low 8 bits.
Playlist read_playlist(std::string_view bytes, int max_entries = kMaxPlaylistEntries);

// Loads the file at path (its exact bytes) entry by entry. Returns false,
// calling nothing, when path names no existing regular file (missing, or
// a folder). Otherwise calls begin(count) once, then add for each of the
// count entries in index order, and returns true. Before begin it throws
// when a file exists but cannot be read (no permission, a read error,
// larger than ini::kMaxFileBytes): EFileReadError("Unable to read <full
// path>: <reason>"); when it holds bytes but no [info] section:
// ENotPlaylistFile; when a save was interrupted in it: EIncompleteFile.
bool read_playlist_file(const QByteArray& path, const std::function<void(int count)>& begin,
                        const std::function<void(TTextItem&& entry)>& add);
// The same into out, which is replaced; out is left alone on false or
// throw. count_beyond, when given, gets PlaylistFileFacts::count_beyond.
bool read_playlist_file(const QByteArray& path, Playlist& out, std::string* count_beyond = nullptr);

// Saves the playlist into path: a new file in the writing form, or an
// existing one updated in place (every line that is not written stays).
// Throws EIniFileException("Unable to write to <full path>\n<reason>"),
// and the old file stays as it was, when the file cannot be read or
// written (write_file_safely); ENotPlaylistFile, writing nothing, when
// the file holds bytes but no playlist; EIncompleteFile when a save was
// interrupted in it. Memory: the old file, the playlist and an
// index of the sections written.
void write_playlist_file(const QByteArray& path, const Playlist& playlist);

// path with the extension ".zvl": whatever follows the last "." of the file
// name (the "." too) is replaced, a name without one gets it appended.
// "week" and "week.txt" give "week.zvl"; "plans.old/week" gives
// "plans.old/week.zvl"; a path ending in "/" gives ".zvl" in that folder.
QByteArray with_playlist_extension(const QByteArray& path);

} // namespace zelta
