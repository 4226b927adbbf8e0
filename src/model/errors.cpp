#include "model/errors.h"

#include <cstring>

namespace zelta {

EListError::EListError(int index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")")
{
}

EFileReadError::EFileReadError(const std::string& path, int code)
    : Exception("Unable to read " + path + ": " + std::strerror(code)), code_(code)
{
}

ENotPlaylistFile::ENotPlaylistFile(const std::string& path) : Exception(path + " is not a playlist file.") {}

EIncompleteFile::EIncompleteFile(const std::string& path, const std::string& complete, bool complete_exists)
    : Exception(path + " was left incomplete by an interrupted save; "
                + (complete_exists ? "its complete new content is in " + complete
                                   : "its new content was in " + complete + ", which is gone"))
{
}

EComPort::EComPort(const std::string& text, int code, const std::string& advice)
    : Exception(text + " (win error code: " + std::to_string(code) + ")"),
      code_(code),
      text_(text),
      advice_(advice)
{
}

} // namespace zelta
