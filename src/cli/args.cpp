/*
 * Carries byte arguments through QString and back without loss, makes outside text printable,
 * reads options and reports failures. One strict UTF-8 decoder serves both argument_text() and
 * terminal_text(), so they agree on which bytes are invalid. Text to be printed is first turned
 * back into its bytes, then escaped, so an undecodable byte shows up as its own value.
 */
#include "cli/args.h"

#include <QByteArrayList>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zeltactl {

namespace {

// Length of the valid UTF-8 sequence at b[i] (0: none), its code point in cp.
int utf8_sequence(const unsigned char* b, qsizetype i, qsizetype n, char32_t& cp)
{
    const unsigned char c = b[i];
    int len = 0;
    char32_t min = 0;
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    if ((c & 0xE0) == 0xC0)
        len = 2, cp = c & 0x1F, min = 0x80;
    else if ((c & 0xF0) == 0xE0)
        len = 3, cp = c & 0x0F, min = 0x800;
    else if ((c & 0xF8) == 0xF0)
        len = 4, cp = c & 0x07, min = 0x10000;
    // A stray continuation byte or a lead byte such as 0xFF matched no pattern and leaves len at
    // 0; a sequence cut off by the end of the input is refused before any byte past it is read.
    if (len == 0 || i + len > n)
        return 0;
    for (int k = 1; k < len; ++k) {
        if ((b[i + k] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b[i + k] & 0x3F);
    }
    // Refuses overlong forms (C0 80 would give 0, below the minimum 0x80) and surrogates. The
    // latter matters for the round trip: ED B2 80 would decode to U+DC80, the very code point that
    // stands for a lone byte 0x80.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void append_escaped(QByteArray& out, unsigned char c)
{
    static const char hex[] = "0123456789abcdef";
    out += "\\x";
    out += hex[c >> 4];
    out += hex[c & 15];
}

} // namespace

QString argument_text(const QByteArray& arg)
{
    QString text;
    text.reserve(arg.size());
    const auto* b = reinterpret_cast<const unsigned char*>(arg.constData());
    const qsizetype n = arg.size();
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int len = utf8_sequence(b, i, n, cp);
        if (len == 0) {
            // Only one byte is consumed and decoding starts afresh at the next: C3 41 becomes
            // U+DCC3 and "A". Bytes below 0x80 are valid by themselves, so escapes lie in U+DC80
            // to U+DCFF, the range argument_bytes() looks for.
            text += QChar(char16_t(0xDC00 + b[i]));
            ++i;
            continue;
        }
        if (cp < 0x80)
            text += QChar(char16_t(cp));
        else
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
        // A low surrogate after a high one is half of a real character, not an escape: U+1F480 is
        // stored as D83D DC80 and must come out as its four UTF-8 bytes.
        const bool escaped = c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text[i - 1].isHighSurrogate());
        if (!escaped)
            continue;
        // The ordinary text before the escape is converted in one piece, which keeps surrogate
        // pairs whole.
        bytes += QStringView(text).mid(run, i - run).toUtf8();
        bytes += char(c - 0xDC00);
        run = i + 1;
    }
    bytes += QStringView(text).mid(run).toUtf8();
    return bytes;
}


QByteArray terminal_text(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        char32_t cp = 0;
        const int len = utf8_sequence(b, i, n, cp);
        if (len == 0) {
            append_escaped(out, b[i++]);
            continue;
        }
        // Decided by code point but written byte by byte: U+0085 comes out as \xc2\x85.
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        for (int k = 0; k < len; ++k)
            if (control)
                append_escaped(out, b[i + k]);
            else
                out += char(b[i + k]);
        i += len;
    }
    return out;
}

QByteArray terminal_text(const QString& text) { return terminal_text(argument_bytes(text)); }

QByteArray terminal_lines(const QString& text)
{
    // Split before escaping, since terminal_text() would turn the line breaks into \x0a. No
    // multi-byte UTF-8 sequence contains the byte 0x0A, so no character is cut.
    QList<QByteArray> lines = argument_bytes(text).split('\n');
    for (QByteArray& line : lines)
        line = terminal_text(line);
    return lines.join('\n');
}

void print_failure(const char* command, const QByteArray& message)
{
    QByteArray line = message;
    // Has to precede the escaping, after which no line break would be left to replace.
    line.replace('\n', ": ");
    line = terminal_text(line);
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
    // The stream's error flag also catches a write that failed earlier, even when this last flush
    // succeeded.
    if (flushed && !std::ferror(stdout))
        return status;
    // A failure or usage error has been reported already; anything else
    // (success, check's findings) is not, and becomes a failure.
    if (status == 1 || status == 2)
        return status;
    print_failure(command, QByteArray("cannot write to standard output: ") + std::strerror(code ? code : EIO));
    return 1;
}

bool read_options(const QStringList& args, int first, std::initializer_list<ValueOption> valued,
                  std::initializer_list<FlagOption> flags, QStringList& positional,
                  const std::function<void(const QString&)>& problem)
{
    for (int i = first; i < args.size(); ++i) {
        QString a = args[i];
        QString value;
        bool has_value = false;
        if (a.startsWith(QLatin1String("--")) && a.contains(QLatin1Char('='))) {
            // Cut at the first "=", so "--name=a=b" gives the value "a=b".
            value = a.mid(a.indexOf(QLatin1Char('=')) + 1);
            a = a.left(a.indexOf(QLatin1Char('=')));
            has_value = true;
        }
        bool known = false;
        for (const ValueOption& v : valued) {
            if (a != QLatin1String(v.name))
                continue;
            if (!has_value) {
                if (i + 1 >= args.size()) {
                    problem(QStringLiteral("option %1 needs a value").arg(a));
                    return false;
                }
                // The next argument is taken as it is, even when it starts with "-"; the index
                // moves on so that it is not read again as an option.
                value = args[++i];
            }
            // A null string means "not given yet", so the caller's target must start out null. An
            // empty value is stored below as a non-null "", so that a second use is still noticed.
            if (v.once && v.one && !v.one->isNull()) {
                problem(QStringLiteral("give %1 once").arg(a));
                return false;
            }
            if (v.one)
                *v.one = v.once && value.isNull() ? QLatin1String("") : value;
            else
                *v.many << value;
            known = true;
        }
        // A flag written with "=" does not match here and is reported below as unknown, quoted in
        // full from args[i].
        for (const FlagOption& f : flags)
            if (!known && !has_value && a == QLatin1String(f.name)) {
                *f.target = true;
                known = true;
            }
        if (known)
            continue;
        if (a == QLatin1String("--")) {
            positional += args.mid(i + 1);
            break;
        }
        if (a.startsWith(QLatin1Char('-')) && a != QLatin1String("-")) {
            problem(QStringLiteral("unknown option '%1'").arg(args[i]));
            return false;
        }
        positional << a;
    }
    return true;
}

} // namespace zeltactl
