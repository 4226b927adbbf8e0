#pragma once
// The exceptions that reach the error box. Each carries the message the
// user sees (UTF-8); the box itself adds the final "." where needed.
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zelta {

// A message text of the shared code, in the language of the catalogue the
// program has installed (the window installs one, zeltactl none: English),
// as UTF-8, with %1 to %9 replaced by args byte for byte: a path stays the
// bytes it is, and a "%2" inside it is not replaced again. The source text
// is marked for the catalogue where it is written (QT_TRANSLATE_NOOP).
std::string message_text(const char* context, const char* source, std::initializer_list<std::string_view> args = {});
// The same for a text with a count: %n is n, in the catalogue's plural form
// for n (the source is English for every n: give "1 entry" apart).
std::string counted_text(const char* context, const char* source, int n, std::initializer_list<std::string_view> args = {});

// The system's reason for an errno value, in the catalogue's language as
// the other messages are (the window's, English for zeltactl), rather
// than in the C library's: strerror's English text for the codes the
// program meets, strerror itself for the rest.
std::string system_reason(int code);

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

// A playlist index outside 0 .. count-1.
class EListError : public Exception {
public:
    explicit EListError(int index);
};

// A playlist file that cannot be written.
class EIniFileException : public Exception {
public:
    using Exception::Exception;
};

// An existing file that cannot be read: "Unable to read <path>: <reason>",
// the reason being the system's text for code (an errno value).
class EFileReadError : public Exception {
public:
    EFileReadError(const std::string& path, int code);
    // "<path> is not a regular file": a FIFO, a device or a socket, which
    // reading could block on or never end (code EINVAL).
    static EFileReadError not_regular(const std::string& path);
    int code() const noexcept { return code_; }

private:
    EFileReadError(std::string message, int code, bool) : Exception(std::move(message)), code_(code) {}
    int code_;
};

// A file that holds bytes but no playlist (no [info] section):
// "<path> is not a playlist file."
class ENotPlaylistFile : public Exception {
public:
    explicit ENotPlaylistFile(const std::string& path);
};

// A file that a save was interrupted in, so that it holds neither the old
// content nor the new: "<path> was left incomplete by an interrupted save;
// its complete new content is in <complete>" (or was, when that is gone).
class EIncompleteFile : public Exception {
public:
    EIncompleteFile(const std::string& path, const std::string& complete, bool complete_exists);
};

// A serial port failure: "<text> (win error code: <code>)". The line that
// says what to do is kept apart (advice), given where the failure knows
// more than its code; link/serialerrors words it for the user.
class EComPort : public Exception {
public:
    EComPort(const std::string& text, int code, const std::string& advice = {});
    int code() const noexcept { return code_; }
    // The failing step, without the code.
    const std::string& text() const noexcept { return text_; }
    const std::string& advice() const noexcept { return advice_; }

private:
    int code_;
    std::string text_;
    std::string advice_;
};

} // namespace zelta
