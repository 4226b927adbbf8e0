#include "model/errors.h"

namespace zelta {

EListError::EListError(int index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")")
{
}

EComPort::EComPort(const std::string& text, int code, const std::string& advice)
    : Exception(text + " (win error code: " + std::to_string(code) + ")"
                + (advice.empty() ? "" : "\n" + advice)),
      code_(code)
{
}

} // namespace zelta
