#pragma once
// The rules of INI lines, shared by IniFile and the playlist files: the
// reader that goes through a file as it comes, without an index, and the
// writer of new files.
//
// CR LF, LF and CR end a line. Blanks (space, tab) around a line, a name or
// a value do not count. A line starting with "[" that holds a "]" starts a
// section, named by what lies between; any other line that holds "=" and
// does not start with ";" is a key line, its name before the first "=",
// its value after it.
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

namespace zelta {
using ChunkSink = std::function<void(std::string_view chunk)>;
}

namespace zelta::ini {

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The largest file that is read or written (IniFile's offsets are 32-bit):
// a larger one counts as unreadable.
inline constexpr std::size_t kMaxFileBytes = 0x7FFFFFFF;

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }

inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Names match without regard to ASCII letter case.
inline bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

inline std::string_view trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b]))
        ++b;
    while (e > b && is_blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The longest text a value reads as; a longer one is cut.
inline constexpr std::size_t kMaxTextLength = 2047;

// A value as read: quotes enclosing the whole value removed, then cut.
inline std::string_view reading_form(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v.substr(0, kMaxTextLength);
}

struct Line {
    enum class Kind { Other, Section, Key };
    Kind kind = Kind::Other;
    std::string_view text;  // the line without blanks at its ends
    std::string_view name;  // of the section or the key
    std::string_view value; // of a key
};

// Name and value of a key line's text (which holds "=").
inline void split_key(std::string_view text, std::string_view& name, std::string_view& value)
{
    const std::size_t eq = text.find('=');
    name = trim(text.substr(0, eq));
    value = trim(text.substr(eq + 1));
}

// What one line (without its line end) is.
inline Line read_line(std::string_view line)
{
    Line l;
    l.text = trim(line);
    const std::string_view t = l.text;
    if (t.empty())
        return l;
    if (t.front() == '[') {
        if (const void* close = std::memchr(t.data() + 1, ']', t.size() - 1)) {
            l.kind = Line::Kind::Section;
            l.name = trim(t.substr(1, static_cast<const char*>(close) - (t.data() + 1)));
            return l;
        }
    }
    if (t.front() != ';' && std::memchr(t.data(), '=', t.size())) {
        l.kind = Line::Kind::Key;
        split_key(t, l.name, l.value);
    }
    return l;
}

// Calls fn(line) for every line of bytes, without its line end, and
// returns how many bytes those lines took. Unless at_end, a last line
// whose end may not have come yet (none, or a CR that may be followed by
// LF) is left for later.
template <class Fn>
std::size_t for_each_line(std::string_view bytes, bool at_end, Fn&& fn)
{
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t pos = 0;
    // The next LF is looked for again only once it is passed: in a file of
    // CR line ends every search would otherwise run to the end.
    std::size_t lf = 0;
    bool searched = false;
    while (pos < n) {
        // memchr is much faster than a loop over the bytes.
        if (!searched || lf < pos) {
            const void* at = std::memchr(p + pos, '\n', n - pos);
            lf = at ? std::size_t(static_cast<const char*>(at) - p) : n;
            searched = true;
        }
        std::size_t end = lf;
        if (const void* cr = std::memchr(p + pos, '\r', end - pos))
            end = static_cast<const char*>(cr) - p;
        std::size_t next;
        if (end == n)
            next = n;
        else if (p[end] == '\n')
            next = end + 1;
        else if (end + 1 < n)
            next = end + (p[end + 1] == '\n' ? 2 : 1);
        else
            next = n; // a CR at the very end
        if (!at_end && (end == n || (p[end] == '\r' && end + 1 == n)))
            return pos;
        fn(std::string_view(p + pos, end - pos));
        pos = next;
    }
    return pos;
}

// A value as written: a line break (CR LF, CR or LF) becomes one space, so
// that no value adds lines to the file. Hands the pieces to put.
template <class Put>
void put_value(std::string_view v, Put&& put)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\r' && v[i] != '\n')
            continue;
        put(v.substr(start, i - start));
        put(std::string_view(" "));
        if (v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    put(v.substr(start));
}

// Hands output to a sink in chunks of about kSize bytes; long runs (of a
// file's own bytes) go through without a copy.
class ChunkWriter {
public:
    static constexpr std::size_t kSize = 64 * 1024;

    explicit ChunkWriter(const std::function<void(std::string_view)>& sink) : sink_(sink)
    {
        chunk_.reserve(kSize);
    }

    void put(std::string_view s)
    {
        if (s.empty())
            return;
        last_ = s.back();
        written_ = true;
        if (chunk_.size() + s.size() > kSize) {
            flush();
            if (s.size() >= kSize) {
                sink_(s);
                return;
            }
        }
        chunk_.append(s);
    }

    // "[name]" and "key=value" lines as they are written: no blanks, CR LF.
    void section_line(std::string_view name)
    {
        put("[");
        put(name);
        put("]\r\n");
    }
    void key_line(std::string_view key, std::string_view value)
    {
        put(key);
        put("=");
        put_value(value, [this](std::string_view piece) { put(piece); });
        put("\r\n");
    }

    // Something was written and its last line has no line end.
    bool in_line() const { return written_ && last_ != '\n' && last_ != '\r'; }

    void flush()
    {
        if (!chunk_.empty())
            sink_(chunk_);
        chunk_.clear();
    }

private:
    const std::function<void(std::string_view)>& sink_;
    std::string chunk_;
    char last_ = 0;
    bool written_ = false;
};

} // namespace zelta::ini
