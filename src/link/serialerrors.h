#pragma once
// Serial failures in plain words: beneath the message the user has always
// seen ("Unable to open com port (win error code: 13)") comes a line with
// the system's reason and what to do about it. One wording for the window's
// error box and for zeltactl.
#include "model/errors.h"

#include <string>

namespace zelta {

// The line for a failing step (the message without its code) and the
// system's error code. device_path, when given, names the port, whose
// owning group an access refusal names (dialout when it cannot be told).
std::string serial_error_advice(const std::string& step, int code, const std::string& device_path = {});
// The same for a failure as thrown; advice given where it was raised wins.
std::string serial_error_advice(const EComPort& error);

// Message and advice on one line, as zeltactl prints them (the window's
// error box puts the advice on a line of its own).
std::string serial_error_line(const EComPort& error);

} // namespace zelta
