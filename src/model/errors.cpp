/*
 * Builds the texts of the program's exceptions. A source text is first looked up in the catalogue,
 * or used as it is without Qt, and only then are its placeholders filled, so that arguments are
 * never translated or searched for placeholders. The constructors below compose their whole
 * message this way before handing it to Exception, and system_reason supplies the wording for an
 * errno value.
 */
#include "model/errors.h"

#include <cerrno>
#include <cstring>

// The fuzz target builds this file without Qt: its messages stay English.
#if __has_include(<QCoreApplication>)
#include <QCoreApplication>
#define ZELTA_TRANSLATE(context, source) QCoreApplication::translate(context, source).toStdString()
#define ZELTA_TRANSLATE_N(context, source, n) QCoreApplication::translate(context, source, nullptr, n).toStdString()
#else
// Without Qt the marker macro must still leave the bare literal, since the table and the
// constructors below use it as an expression; the context is dropped.
#define QT_TRANSLATE_NOOP(context, source) source
#define ZELTA_TRANSLATE(context, source) std::string(source)
#define ZELTA_TRANSLATE_N(context, source, n) with_count(source, n)
#endif

namespace zelta {

namespace {

// Stands in for Qt's own replacement of %n. With Qt the macro never calls it, hence maybe_unused.
[[maybe_unused]] std::string with_count(const char* source, int n)
{
    std::string out = source;
    // The search resumes at the number just inserted, which holds no "%n", so the loop ends: "%n
    // of %n" with 12 becomes "12 of 12".
    for (std::size_t at = out.find("%n"); at != std::string::npos; at = out.find("%n", at))
        out.replace(at, 2, std::to_string(n));
    return out;
}

// Declared ahead because the two public functions below call it before its definition.
std::string filled(const std::string& pattern, std::initializer_list<std::string_view> args);

} // namespace

std::string message_text(const char* context, const char* source, std::initializer_list<std::string_view> args)
{
    return filled(ZELTA_TRANSLATE(context, source), args);
}

std::string counted_text(const char* context, const char* source, int n, std::initializer_list<std::string_view> args)
{
    // The count is put in before the arguments, so a "%n" inside a path stays as it is.
    return filled(ZELTA_TRANSLATE_N(context, source, n), args);
}

namespace {

// Goes through the pattern once and appends arguments to a separate string, so inserted text is
// never scanned again: "%1: %2" with "a%2" and "b" gives "a%2: b".
std::string filled(const std::string& pattern, std::initializer_list<std::string_view> args)
{
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Only one digit is read, so "%12" is argument 1 followed by "2". A "%" at the very end is
        // copied as it is.
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const size_t n = size_t(pattern[i + 1] - '1');
            // A placeholder without an argument stays visible: "%3" with two arguments comes out
            // as "%3".
            if (n < args.size()) {
                out += *(args.begin() + n);
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

} // namespace

// The table holds source texts that are only marked for translation; the lookup happens at each
// call, so a catalogue installed later still takes effect.
std::string system_reason(int code)
{
    // The texts are the GNU C library's, so that English reads as before.
    static const struct {
        int code;
        const char* text;
    } kReasons[] = {
        {EPERM, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Operation not permitted")},
        {ENOENT, QT_TRANSLATE_NOOP("zelta::SystemErrors", "No such file or directory")},
        {EIO, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Input/output error")},
        {ENXIO, QT_TRANSLATE_NOOP("zelta::SystemErrors", "No such device or address")},
        {EBADF, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Bad file descriptor")},
        {EAGAIN, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Resource temporarily unavailable")},
        {ENOMEM, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Cannot allocate memory")},
        {EACCES, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Permission denied")},
        {EBUSY, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Device or resource busy")},
        {EEXIST, QT_TRANSLATE_NOOP("zelta::SystemErrors", "File exists")},
        {EXDEV, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Invalid cross-device link")},
        {ENODEV, QT_TRANSLATE_NOOP("zelta::SystemErrors", "No such device")},
        {ENOTDIR, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Not a directory")},
        {EISDIR, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Is a directory")},
        {EINVAL, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Invalid argument")},
        {ENOTTY, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Inappropriate ioctl for device")},
        {EFBIG, QT_TRANSLATE_NOOP("zelta::SystemErrors", "File too large")},
        {ENOSPC, QT_TRANSLATE_NOOP("zelta::SystemErrors", "No space left on device")},
        {EROFS, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Read-only file system")},
        {EMLINK, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Too many links")},
        {ENAMETOOLONG, QT_TRANSLATE_NOOP("zelta::SystemErrors", "File name too long")},
        {ELOOP, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Too many levels of symbolic links")},
        {ETIMEDOUT, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Connection timed out")},
        {EDQUOT, QT_TRANSLATE_NOOP("zelta::SystemErrors", "Disk quota exceeded")},
    };
    for (const auto& r : kReasons)
        if (r.code == code)
            return message_text("zelta::SystemErrors", r.text);
    // The returned string is a copy, so a later strerror call cannot change it.
    return std::strerror(code);
}

EListError::EListError(int index)
    : Exception(message_text("zelta::Errors", QT_TRANSLATE_NOOP("zelta::Errors", "List index out of bounds (%1)"),
                             {std::to_string(index)}))
{
}

EFileReadError::EFileReadError(const std::string& path, int code)
    : Exception(message_text("zelta::Errors", QT_TRANSLATE_NOOP("zelta::Errors", "Unable to read %1: %2"),
                             {path, system_reason(code)})),
      code_(code)
{
}

EFileReadError EFileReadError::not_regular(const std::string& path)
{
    // The third argument only selects the private constructor, which takes a finished message.
    // With two arguments the text would be taken for a path and wrapped in "Unable to read".
    return EFileReadError(
        message_text("zelta::Errors", QT_TRANSLATE_NOOP("zelta::Errors", "%1 is not a regular file"), {path}), EINVAL, true);
}

ENotPlaylistFile::ENotPlaylistFile(const std::string& path)
    : Exception(message_text("zelta::Errors", QT_TRANSLATE_NOOP("zelta::Errors", "%1 is not a playlist file."), {path}))
{
}

// Whether the complete copy still exists is decided by the caller; the disk is not looked at here.
// Both wordings take the same two arguments in the same order.
EIncompleteFile::EIncompleteFile(const std::string& path, const std::string& complete, bool complete_exists)
    : Exception(complete_exists
                    ? message_text("zelta::Errors",
                                   QT_TRANSLATE_NOOP("zelta::Errors", "%1 was left incomplete by an interrupted save; "
                                                                      "its complete new content is in %2"),
                                   {path, complete})
                    : message_text("zelta::Errors",
                                   QT_TRANSLATE_NOOP("zelta::Errors", "%1 was left incomplete by an interrupted save; "
                                                                      "its new content was in %2, which is gone"),
                                   {path, complete}))
{
}

// The step is translated by itself and then set into the outer pattern, while text_ keeps the
// untranslated source, so code that compares text() does not depend on the language. The advice
// stays out of what() and is reached only through advice().
EComPort::EComPort(const std::string& text, int code, const std::string& advice)
    : Exception(message_text("zelta::Errors", QT_TRANSLATE_NOOP("zelta::Errors", "%1 (win error code: %2)"),
                             {message_text("zelta::ComPort", text.c_str()), std::to_string(code)})),
      code_(code),
      text_(text),
      advice_(advice)
{
}

} // namespace zelta
