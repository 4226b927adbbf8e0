/*
 * Turns a failed step on a port into a sentence for the user: the system's reason, then what to do
 * about it. serial_error_line puts the error's message before the advice; the advice is the
 * error's own if it brings one, otherwise it is worked out from the step and the errno code. The
 * same code can mean different things while opening and while writing, so the step's text takes
 * part in the choice.
 */
#include "link/serialerrors.h"

#include "link/comport.h"
#include "model/errors.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <sys/stat.h>

namespace zelta {
namespace {

// The step is known only by its exact text. If the wording thrown for a failed write changes, this
// must change with it, or write errors get the advice meant for opening.
bool is_write(const std::string& step) { return step == "WriteFile function failed"; }

// Asks the device node itself, since the group that owns serial ports differs between systems.
// Without a path, a node or a group name, or when the group is root, which nobody should be told
// to join, it falls back to dialout.
std::string owning_group(const std::string& device_path)
{
    struct stat st;
    if (!device_path.empty() && stat(device_path.c_str(), &st) == 0)
        if (const struct group* g = getgrgid(st.st_gid))
            if (std::strcmp(g->gr_name, "root") != 0)
                return g->gr_name;
    return "dialout";
}

// What to do, by code; empty where only the reason can be said.
std::string what_to_do(const std::string& step, int code, const std::string& device_path)
{
    switch (code) {
    case EACCES:
    case EPERM:
        return message_text("zelta::SerialErrors", QT_TRANSLATE_NOOP("zelta::SerialErrors", "add yourself to the group %1, then log out and in again."), {owning_group(device_path)});
    case ENOENT:
        return message_text("zelta::SerialErrors", QT_TRANSLATE_NOOP("zelta::SerialErrors", "is the adapter plugged in?"));
    case ENODEV:
    case ENXIO:
    case EIO:
        // A write needs a port that was open, so the device has gone since; at any other step it
        // may never have been there.
        return is_write(step) ? message_text("zelta::SerialErrors", QT_TRANSLATE_NOOP("zelta::SerialErrors", "the adapter was unplugged or the cable pulled.")) : message_text("zelta::SerialErrors", QT_TRANSLATE_NOOP("zelta::SerialErrors", "is the adapter plugged in?"));
    case EBUSY:
    case EAGAIN:
        return message_text("zelta::SerialErrors", QT_TRANSLATE_NOOP("zelta::SerialErrors", "another program has the port open."));
    case EBADF:
        // The empty text makes the caller use its general sentence about port and cable.
        return is_write(step) ? message_text("zelta::SerialErrors", QT_TRANSLATE_NOOP("zelta::SerialErrors", "the port is closed: tick Connected, then send again.")) : std::string();
    case ENOTTY:
    case EISDIR:
    case ENOTDIR:
        return message_text("zelta::SerialErrors", QT_TRANSLATE_NOOP("zelta::SerialErrors", "this is not a serial port: pick another."));
    case EINVAL:
        return is_write(step) ? std::string()
                              : message_text("zelta::SerialErrors", QT_TRANSLATE_NOOP("zelta::SerialErrors", "the device does not take the display's line settings: is it a serial port?"));
    default:
        return {};
    }
}

} // namespace

std::string serial_error_advice(const std::string& step, int code, const std::string& device_path)
{
    // Comes first because this text is a whole sentence and takes no system reason before it. The
    // division gives whole seconds.
    if (is_write(step) && code == ETIMEDOUT)
        return message_text("zelta::SerialErrors", QT_TRANSLATE_NOOP("zelta::SerialErrors", "The display held the line (XOFF) for %1 seconds."), {std::to_string(ComPort::kStallTimeoutMs / 1000)});
    // Zero or a negative code is no errno value, so the system is not asked for its text.
    std::string reason = code > 0 ? system_reason(code)
                                  : message_text("zelta::SystemErrors", QT_TRANSLATE_NOOP("zelta::SystemErrors", "Unknown error"));
    const std::string todo = what_to_do(step, code, device_path);
    return todo.empty() ? message_text("zelta::SerialErrors", QT_TRANSLATE_NOOP("zelta::SerialErrors", "%1: check the port and the cable, then try again."), {reason})
                        : message_text("zelta::SerialErrors", QT_TRANSLATE_NOOP("zelta::SerialErrors", "%1: %2"), {reason, todo});
}

std::string serial_error_advice(const EComPort& error)
{
    // Advice that came with the error, as from a network port, is used unchanged.
    return error.advice().empty() ? serial_error_advice(error.text(), error.code()) : error.advice();
}

std::string serial_error_line(const EComPort& error)
{
    return error.message() + ". " + serial_error_advice(error);
}

} // namespace zelta
