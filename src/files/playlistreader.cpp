#include "files/playlistreader.h"

#include "files/inifile.h"
#include "files/inilines.h"

#include <algorithm>

namespace zelta {
namespace {

// Keys of an entry section, one bit each.
enum Key : unsigned { kText = 1, kMode = 2, kSpeed = 4, kDuration = 8, kBlink = 16 };

Key key_of(std::string_view name)
{
    using ini::iequals;
    switch (name.size()) {
    case 4: return iequals(name, "text") ? kText : iequals(name, "mode") ? kMode : Key(0);
    case 5: return iequals(name, "speed") ? kSpeed : iequals(name, "blink") ? kBlink : Key(0);
    case 8: return iequals(name, "duration") ? kDuration : Key(0);
    default: return Key(0);
    }
}

// The index that names an entry section ("TxItem(0x1f)" gives 31, letters
// in any case), or -1. Names are matched as text: no leading zeros.
int entry_index(std::string_view name)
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

int32_t integer(std::string_view value, int32_t def)
{
    return parse_ini_integer(ini::reading_form(value)).value_or(def);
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

PlaylistReader::PlaylistReader(int max_entries) : max_entries_(std::max(max_entries, 0)) {}

void PlaylistReader::read(std::string_view bytes)
{
    const auto each = [this](std::string_view text) { line(text); };
    // A line begun in earlier bytes is completed first, up to its end.
    while (!pending_.empty() && !bytes.empty()) {
        const std::size_t k = bytes.find_first_of("\r\n");
        std::size_t take = bytes.size();
        if (k != std::string_view::npos)
            take = k + ((bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n') ? 2 : 1);
        pending_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        pending_.erase(0, ini::for_each_line(pending_, false, each));
    }
    if (bytes.empty())
        return;
    const std::size_t used = ini::for_each_line(bytes, false, each);
    pending_.assign(bytes.substr(used));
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
    const int i = entry_index(name);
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
    }
}

Playlist PlaylistReader::finish()
{
    ini::for_each_line(pending_, true, [this](std::string_view text) { line(text); });
    end_section();
    std::vector<TTextItem> entries = std::move(entries_);
    entries.resize(std::size_t(std::max(count_, 0)), read_default());
    *this = PlaylistReader(max_entries_);
    return Playlist(std::move(entries));
}

} // namespace zelta
