#include "model/errors.h"

#include <cstring>

// The fuzz target builds this file without Qt: its messages stay English.
#if __has_include(<QCoreApplication>)
#include <QCoreApplication>
#define ZELTA_TRANSLATE(context, source) QCoreApplication::translate(context, source).toStdString()
#else
#define QT_TRANSLATE_NOOP(context, source) source
#define ZELTA_TRANSLATE(context, source) std::string(source)
#endif

namespace zelta {

std::string message_text(const char* context, const char* source, std::initializer_list<std::string_view> args)
{
    const std::string pattern = ZELTA_TRANSLATE(context, source);
    std::string out;
    out.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            const size_t n = size_t(pattern[i + 1] - '1');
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

EListError::EListError(int index)
    : Exception(message_text("zelta::Errors", QT_TRANSLATE_NOOP("zelta::Errors", "List index out of bounds (%1)"),
                             {std::to_string(index)}))
{
}

EFileReadError::EFileReadError(const std::string& path, int code)
    : Exception(message_text("zelta::Errors", QT_TRANSLATE_NOOP("zelta::Errors", "Unable to read %1: %2"),
                             {path, std::strerror(code)})),
      code_(code)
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
    : Exception(message_text("zelta::Errors", QT_TRANSLATE_NOOP("zelta::Errors", "%1 (win error code: %2)"),
                             {message_text("zelta::ComPort", text.c_str()), std::to_string(code)})),
      code_(code),
      text_(text),
      advice_(advice)
{
}

} // namespace zelta
