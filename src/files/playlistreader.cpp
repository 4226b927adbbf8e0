#include "files/playlistreader.h"

#include "files/inifile.h"
#include "files/inilines.h"

#include <algorithm>
#include <cstring>
#include <cstdint>

namespace zelta {
namespace {

// Keys of an entry section, one bit each.
enum Key : unsigned { kText = 1, kMode = 2, kSpeed = 4, kDuration = 8, kBlink = 16, kInverse = 32 };

Key key_of(std::string_view name)
{
    using ini::iequals;
    switch (name.size()) {
    case 4: return iequals(name, "text") ? kText : iequals(name, "mode") ? kMode : Key(0);
    case 5: return iequals(name, "speed") ? kSpeed : iequals(name, "blink") ? kBlink : Key(0);
    case 7: return iequals(name, "inverse") ? kInverse : Key(0);
    case 8: return iequals(name, "duration") ? kDuration : Key(0);
    default: return Key(0);
    }
}



int32_t integer(std::string_view value, int32_t def)
{
    return parse_ini_integer(ini::reading_form(value)).value_or(def);
}

// Whether an "icount" value is a number above max: decimal without a minus
// sign, or hexadecimal, of any size (parse_ini_integer's forms).
bool count_beyond(std::string_view value, int max)
{
    while (!value.empty() && value.front() == ' ')
        value.remove_prefix(1);
    int base = 10;
    if (value.starts_with('$') || value.starts_with('x') || value.starts_with('X')) {
        base = 16;
        value.remove_prefix(1);
    } else if (value.starts_with("0x") || value.starts_with("0X")) {
        base = 16;
        value.remove_prefix(2);
    } else if (value.starts_with('+')) {
        value.remove_prefix(1);
    }
    if (value.empty())
        return false;
    uint64_t n = 0;
    for (char c : value) {
        const char d = ini::ascii_lower(c);
        const int digit = d >= '0' && d <= '9' ? d - '0' : base == 16 && d >= 'a' && d <= 'f' ? d - 'a' + 10 : -1;
        if (digit < 0)
            return false;
        n = std::min<uint64_t>(n * uint64_t(base) + uint64_t(digit), uint64_t(1) << 40);
    }
    return n > uint64_t(max);
}

// An entry whose section has none of its keys.
TTextItem read_default()
{
    TTextItem e;
    e.speed = 1;
    e.duration = 1;
    return e;
}

} // namespace

int playlist_entry_index(std::string_view name)
{
    constexpr std::string_view prefix = "txitem(0x";
    if (name.size() < prefix.size() + 2 || name.back() != ')'
        || !ini::iequals(name.substr(0, prefix.size()), prefix))
        return -1;
    const std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - 1);
    // Seven digits reach far beyond any index that is read.
    if (digits.size() > 7 || (digits.size() > 1 && digits[0] == '0'))
        return -1;
    int value = 0;
    for (char c : digits) {
        const char d = ini::ascii_lower(c);
        if (d >= '0' && d <= '9')
            value = value * 16 + (d - '0');
        else if (d >= 'a' && d <= 'f')
            value = value * 16 + (d - 'a' + 10);
        else
            return -1;
    }
    return value;
}

// A line held longer than this is cut down to what can still matter.
constexpr std::size_t kHeldLine = ini::kMaxTextLength + 257;
// Section and key names longer than this are none that is read.
constexpr std::size_t kLongName = 32;

PlaylistReader::PlaylistReader(int max_entries) : max_entries_(std::max(max_entries, 0))
{
    pending_.reserve(kHeldLine);
}

void PlaylistReader::read(std::string_view bytes)
{
    if (!bytes.empty())
        empty_ = false;
    if (skip_lf_ && !bytes.empty()) {
        skip_lf_ = false;
        if (bytes.front() == '\n')
            bytes.remove_prefix(1);
    }
    // A line begun in earlier bytes is completed first, up to its end.
    if (partial_ && !bytes.empty()) {
        const char* p = bytes.data();
        const void* lf = std::memchr(p, '\n', bytes.size());
        std::size_t end = lf ? std::size_t(static_cast<const char*>(lf) - p) : bytes.size();
        if (const void* cr = std::memchr(p, '\r', end))
            end = std::size_t(static_cast<const char*>(cr) - p);
        append_partial(bytes.substr(0, end));
        if (end == bytes.size())
            return;
        end_partial();
        std::size_t next = end + 1;
        if (bytes[end] == '\r') {
            if (next == bytes.size())
                skip_lf_ = true;
            else if (bytes[next] == '\n')
                ++next;
        }
        bytes.remove_prefix(next);
    }
    const std::size_t used = ini::for_each_line(bytes, false, [this](std::string_view text) { line(text); });
    const std::string_view rest = bytes.substr(used);
    if (rest.empty())
        return;
    if (rest.back() == '\r') { // a whole line; a LF may still follow
        line(rest.substr(0, rest.size() - 1));
        skip_lf_ = true;
        return;
    }
    append_partial(rest);
}

// Keeps of a line only what can still change how it reads, so that a line
// of any length costs one pass and about one cut value of memory.
void PlaylistReader::append_partial(std::string_view bytes)
{
    partial_ = true;
    while (!bytes.empty()) {
        if (tail_ == Tail::Nothing)
            return;
        if (tail_ == Tail::ValueEnd) {
            track_value_end(bytes);
            return;
        }
        const std::size_t n = std::min(bytes.size(), kHeldLine - pending_.size());
        pending_.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        if (pending_.size() >= kHeldLine)
            compact();
    }
}

void PlaylistReader::track_value_end(std::string_view bytes)
{
    std::size_t e = bytes.size();
    while (e > 0 && ini::is_blank(bytes[e - 1]))
        --e;
    if (e > 0) {
        tail_has_char_ = true;
        tail_char_ = bytes[e - 1];
    }
    if (e < bytes.size())
        tail_blank_ = true;
    else if (e > 0)
        tail_blank_ = false;
}

// Replaces the held line by a short one that reads the same, whatever
// follows it: runs of blanks that trimming removes become one blank, a
// name too long to be read becomes a fixed one, and of a value only its
// first kMaxTextLength + 2 bytes are kept (quotes and the cut need no
// more) with its last byte that is not blank tracked from then on. A line
// whose reading no longer depends on what follows is kept as the short
// line that reads the same (";" for a line that gives nothing).
void PlaylistReader::compact()
{
    std::string_view text = pending_;
    std::string out;
    if (first_line_ && text.starts_with(ini::kByteOrderMark)) {
        out = ini::kByteOrderMark;
        text.remove_prefix(ini::kByteOrderMark.size());
    }
    std::size_t lead = 0;
    while (lead < text.size() && ini::is_blank(text[lead]))
        ++lead;
    if (lead > 0)
        out += ' ';
    text.remove_prefix(lead);
    const auto name_form = [](std::string_view name, bool open) {
        const std::string_view core = ini::trim(name);
        std::string n = core.size() > kLongName ? std::string(kLongName + 1, 'x') : std::string(core);
        if (open && !name.empty() && ini::is_blank(name.back()))
            n += ' ';
        return n;
    };
    if (text.empty()) {
    } else if (text.front() == ';') {
        out += ';';
        tail_ = Tail::Nothing;
    } else if (text.front() == '[') {
        const std::size_t close = text.find(']', 1);
        out += '[';
        out += name_form(text.substr(1, close == std::string_view::npos ? close : close - 1),
                         close == std::string_view::npos);
        if (close != std::string_view::npos) {
            out += ']';
            tail_ = Tail::Nothing;
        }
    } else if (const std::size_t eq = text.find('='); eq == std::string_view::npos) {
        if (ini::trim(text).size() > kLongName) {
            out += ';';
            tail_ = Tail::Nothing;
        } else {
            out += name_form(text, true);
        }
    } else if (ini::trim(text.substr(0, eq)).size() > kLongName) {
        out += ';';
        tail_ = Tail::Nothing;
    } else {
        out += ini::trim(text.substr(0, eq));
        out += '=';
        std::string_view value = text.substr(eq + 1);
        while (!value.empty() && ini::is_blank(value.front()))
            value.remove_prefix(1);
        constexpr std::size_t kHead = ini::kMaxTextLength + 2;
        if (value.size() >= kHead) {
            out += value.substr(0, kHead);
            tail_ = Tail::ValueEnd;
            track_value_end(value.substr(kHead));
        } else {
            out += value;
        }
    }
    pending_.assign(out);
}

void PlaylistReader::end_partial()
{
    if (tail_ == Tail::ValueEnd) {
        if (tail_has_char_)
            pending_ += tail_char_;
        if (tail_blank_)
            pending_ += ' ';
    }
    line(pending_);
    pending_.clear();
    partial_ = false;
    tail_ = Tail::All;
    tail_has_char_ = false;
    tail_char_ = 0;
    tail_blank_ = false;
}

void PlaylistReader::line(std::string_view text)
{
    if (first_line_) {
        first_line_ = false;
        if (text.starts_with(ini::kByteOrderMark))
            text.remove_prefix(ini::kByteOrderMark.size());
    }
    const ini::Line l = ini::read_line(text);
    if (l.kind == ini::Line::Kind::Section)
        section(l.name);
    else if (l.kind == ini::Line::Kind::Key)
        key(l.name, l.value);
}

void PlaylistReader::end_section()
{
    // The first [info] section is over: without "icount" there are no entries.
    if (in_ == In::Info && !icount_met_)
        set_count(0);
    in_ = In::Nothing;
}

void PlaylistReader::set_count(int count)
{
    count_ = count;
    if (entries_.size() > std::size_t(count)) {
        entries_.resize(std::size_t(count));
        met_.resize(std::size_t(count));
    }
    entries_.reserve(std::size_t(count));
}

void PlaylistReader::section(std::string_view name)
{
    end_section();
    if (ini::iequals(name, "info")) {
        if (!info_met_) {
            info_met_ = true;
            in_ = In::Info;
        }
        return;
    }
    const int i = playlist_entry_index(name);
    const auto at = std::size_t(i);
    if (i < 0 || i >= limit() || (at < met_.size() && met_[at]))
        return; // not read, or a repeat of a section that counts already
    // Sections mostly come in index order: one more entry at the end.
    while (entries_.size() <= at)
        entries_.push_back(read_default());
    if (met_.size() <= at)
        met_.resize(at + 1);
    met_[at] = true;
    in_ = In::Entry;
    entry_ = i;
    keys_met_ = 0;
}

void PlaylistReader::key(std::string_view name, std::string_view value)
{
    if (in_ == In::Info) {
        if (!icount_met_ && ini::iequals(name, "icount")) {
            icount_met_ = true;
            set_count(std::clamp(integer(value, 0), 0, max_entries_));
            if (count_beyond(ini::reading_form(value), max_entries_))
                count_beyond_.assign(ini::reading_form(value));
        }
        return;
    }
    if (in_ != In::Entry)
        return;
    const Key k = key_of(name);
    if (k == 0 || (keys_met_ & k))
        return;
    keys_met_ |= k;
    TTextItem& e = entries_[std::size_t(entry_)];
    switch (k) {
    case kText: e.text.assign(ini::reading_form(value)); break;
    case kMode: e.mode = integer(value, 0); break;
    // The low 8 bits, as the fields are 8-bit: 257 gives 1, 255 gives -1.
    case kSpeed: e.speed = static_cast<int8_t>(integer(value, 1)); break;
    case kDuration: e.duration = static_cast<int8_t>(integer(value, 1)); break;
    case kBlink: e.blink = integer(value, 0) != 0; break;
    case kInverse: e.inverse = integer(value, 0) != 0; break;
    }
}

Playlist PlaylistReader::finish(PlaylistFileFacts* facts)
{
    if (partial_)
        end_partial();
    end_section();
    if (facts) {
        facts->empty = empty_;
        facts->has_info = info_met_;
        facts->count_beyond = std::move(count_beyond_);
    }
    std::vector<TTextItem> entries = std::move(entries_);
    entries.resize(std::size_t(std::max(count_, 0)), read_default());
    *this = PlaylistReader(max_entries_);
    return Playlist(std::move(entries));
}

} // namespace zelta
