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

EComPort::EComPort(const std::string& text, int code, const std::string& advice)
    : Exception(text + " (win error code: " + std::to_string(code) + ")"),
      code_(code),
      text_(text),
      advice_(advice)
{
}

} // namespace zelta
