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
// with EFBIG when it holds more than max_bytes.
bool read_file_pieces(const QByteArray& path, std::size_t max_bytes,
                      const std::function<void(std::size_t size)>& begin, const ChunkSink& piece);

// Writes the chunks that produce hands to its sink into path, so that the
// file is either the old one or the new one, never half of each: into a
// temporary file in the same folder, flushed to disk, then renamed over
// the old file. The old file's permissions, and its owner and group where
// the process may set them, are kept; a symbolic link is followed. A file
// with more than one hard link keeps them: the new content, once complete
// and flushed beside it, is copied into the file itself.
// On failure throws zelta::EIniFileException("Unable to write to <full
// path>\n<reason>"), the old file as it was. produce may throw
// std::length_error (reason "File too large") or std::bad_alloc.
void write_file_safely(const QByteArray& path, const std::function<void(const ChunkSink& sink)>& produce);

// The message of a failed save.
std::string write_failure(const QByteArray& path, int code);

} // namespace zelta
