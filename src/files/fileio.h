#pragma once
// Files reached by the exact bytes of their path, straight through to the
// system calls: a name that is no valid text in any encoding is still the
// file the user named.
#include "files/inilines.h"

#include <QByteArray>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zelta {

// The path made absolute against the working folder, with "." and ".."
// parts and repeated "/" taken out; its bytes are otherwise kept.
QByteArray absolute_file_path(const QByteArray& path);

// Reads the regular file at path: begin(size) with its size at opening,
// then its bytes in pieces. Returns false, calling nothing, when path names
// no regular file (missing, a folder, a device). Throws
// EFileReadError(<full path>, errno) when it cannot be read to its end,
// with EFBIG when it holds more than max_bytes, and EIncompleteFile when
// it begins with kIncompleteSaveMarker; both before begin.
bool read_file_pieces(const QByteArray& path, std::size_t max_bytes,
                      const std::function<void(std::size_t size)>& begin, const ChunkSink& piece);

// Why path names no regular file, for "Unable to read <path>: <reason>":
// the system's text for the failure to look it up ("No such file or
// directory"), "Is a directory", or "Not a regular file" for a FIFO, a
// device or a socket (reading one could block or never end); empty for a
// regular file. missing, when given, tells whether nothing is there.
std::string not_regular_file_reason(const QByteArray& path, bool* missing = nullptr);

// Writes the chunks that produce hands to its sink into path, so that the
// file is either the old one or the new one, never half of each: into a
// temporary file in the same folder, flushed to disk, then renamed over
// the old file. The old file's permissions, and its owner and group where
// the process may set them, are kept; a symbolic link is followed.
//
// A file that renaming would cut off from its other names (more than one
// hard link), or that can be written where its folder cannot (no right to
// write the folder, or a sticky folder), is written in place instead: the
// new content, complete and flushed in a temporary file (beside it, or in
// $XDG_STATE_HOME/zelta-control/saves), is copied into the file itself.
// While that copy runs, the file begins with a marker line naming the
// temporary file, which is written before anything else changes and taken
// away last: a save killed at any moment leaves the old content, the new
// one, or the marker, which read_file_pieces reports (EIncompleteFile).
//
// On failure throws zelta::EIniFileException("Unable to write to <full
// path>\n<reason>"), the old file as it was and no temporary file left;
// when an in-place copy fails after its marker, the reason ends with
// "; its complete new content is in <temporary file>", which is kept.
// produce may throw std::length_error (reason "File too large") or
// std::bad_alloc.
void write_file_safely(const QByteArray& path, const std::function<void(const ChunkSink& sink)>& produce);

// The steps of a save, in their order, for tests that fail or stop a save
// at each of them. CopyBody comes once for each piece copied.
enum class SaveStep {
    CreateTemp, WriteTemp, SyncTemp, Rename, // every save
    OpenInPlace, TakeRoom, WriteMarker, CopyBody, WriteHead, Truncate, RemoveTemp, // in place
};
// For tests: called before each step; a result other than 0 fails the
// step with that errno value. An empty function removes it.
void set_save_fault(std::function<int(SaveStep)> fault);

// The first line of a file while a save copies into it, up to its line
// end: this prefix, then the temporary file's path with "%", control bytes
// and DEL written %XX.
inline constexpr std::string_view kIncompleteSaveMarker = ";ZELTA Control save interrupted, complete file: ";

// The message of a failed save.
std::string write_failure(const QByteArray& path, int code);

} // namespace zelta
