#pragma once
// Playlist files (.zvl): an INI file with the section "info" ("sig",
// "icount") and one section "TxItem(0x<i>)" per entry ("Text", "Mode",
// "Speed", "Duration", "Blink").
//
// The functions on IniFile are plain C++; the file functions use Qt.
#include "files/inifile.h"
#include "model/playlist.h"

#include <functional>
#include <string>

class QString;

namespace zelta {

// Reading stops after this many entries, whatever "icount" says.
inline constexpr int kMaxPlaylistEntries = 1'000'000;

// "TxItem(0x<index in lower-case hex, no leading zeros>)".
std::string playlist_section_name(int index);

// Writes "sig", "icount" and every entry's keys in their order. Entry
// sections beyond the count that ini already holds stay as they are.
void write_playlist(IniFile& ini, const Playlist& playlist);

// The number of entries to read: "icount", 0 when it is missing, negative
// or no integer, at most max_entries.
int playlist_entry_count(const IniFile& ini, int max_entries = kMaxPlaylistEntries);
// Calls add with the entries 0 .. count-1 as the file holds them, in index
// order. A missing key gives its default (text empty, mode 0, speed 1,
// duration 1, blink off); speed and duration keep the low 8 bits; inverse
// is always off.
void read_playlist_entries(const IniFile& ini, int count,
                           const std::function<void(TTextItem&& entry)>& add);
// The playlist as the file holds it: playlist_entry_count entries.
Playlist read_playlist(const IniFile& ini, int max_entries = kMaxPlaylistEntries);

// Loads path entry by entry. Returns false, calling nothing, when path
// names no existing regular file (missing, or a folder). Otherwise calls
// begin(count) once, then add for each of the count entries in index
// order, and returns true; a file that cannot be read gives no entries.
bool read_playlist_file(const QString& path, const std::function<void(int count)>& begin,
                        const std::function<void(TTextItem&& entry)>& add);
// The same into out, which is replaced; out is left alone on false.
bool read_playlist_file(const QString& path, Playlist& out);

// Saves the playlist into path: a new file in the writing form, or an
// existing one updated in place (every line that is not written stays).
// Throws EIniFileException("Unable to write to <full path>"), and the
// old file stays as it was, when the file cannot be read or written.
void write_playlist_file(const QString& path, const Playlist& playlist);

// path with the extension ".zvl": whatever follows the last "." of the file
// name (the "." too) is replaced, a name without one gets it appended.
// "week" and "week.txt" give "week.zvl"; "plans.old/week" gives
// "plans.old/week.zvl"; a path ending in "/" gives ".zvl" in that folder.
QString with_playlist_extension(const QString& path);

} // namespace zelta
