#include "cli/args.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zeltactl {

QString argument_text(const QByteArray& arg)
{
    QString text;
    text.reserve(arg.size());
    const auto* b = reinterpret_cast<const unsigned char*>(arg.constData());
    const qsizetype n = arg.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = b[i];
        int len = 0;
        char32_t cp = 0, min = 0;
        if (c < 0x80) {
            text += QChar(c);
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            len = 2, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4, cp = c & 0x07, min = 0x10000;
        }
        bool valid = len > 0 && i + len <= n;
        for (int k = 1; valid && k < len; ++k) {
            valid = (b[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        valid = valid && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        if (!valid) {
            text += QChar(char16_t(0xDC00 + c));
            ++i;
            continue;
        }
        text += QString::fromUcs4(&cp, 1);
        i += len;
    }
    return text;
}

QByteArray argument_bytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype run = 0; // start of the text not yet converted
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool escaped = c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
        if (!escaped)
            continue;
        bytes += QStringView(text).mid(run, i - run).toUtf8();
        bytes += char(c - 0xDC00);
        run = i + 1;
    }
    bytes += QStringView(text).mid(run).toUtf8();
    return bytes;
}

void print_failure(const char* command, const QByteArray& message)
{
    QByteArray line = message;
    line.replace('\n', ": ");
    if (command)
        std::fprintf(stderr, "zeltactl: %s: %s\n", command, line.constData());
    else
        std::fprintf(stderr, "zeltactl: %s\n", line.constData());
}

void print_failure(const char* command, const QString& message)
{
    print_failure(command, argument_bytes(message));
}

int finish_output(const char* command, int status)
{
    // A failed write leaves its errno, unless a later flush has one of its own.
    const bool flushed = std::fflush(stdout) == 0;
    const int code = errno;
    if (flushed && !std::ferror(stdout))
        return status;
    // A failure or usage error has been reported already; anything else
    // (success, check's findings) is not, and becomes a failure.
    if (status == 1 || status == 2)
        return status;
    print_failure(command, QByteArray("cannot write to standard output: ") + std::strerror(code ? code : EIO));
    return 1;
}

} // namespace zeltactl
