#include "files/inifile.h"

#include "files/inilines.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace zelta {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// Offsets are 32-bit to keep the index small: a file together with the
// values written into it must stay below this size.
constexpr std::size_t kMaxBytes = ini::kMaxFileBytes;
// A section with this many keys gets a hash index of its own; smaller
// sections are searched key by key.
constexpr uint32_t kIndexedKeyCount = 16;

using ini::iequals;
using ini::trim;

uint32_t name_hash(std::string_view s)
{
    uint32_t h = 2166136261u; // FNV-1a, then a final mix for the low bits
    for (char c : s) {
        h ^= static_cast<uint8_t>(ini::ascii_lower(c));
        h *= 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    return h;
}

// Open-addressing table from names to ids. The names live elsewhere and
// are reached through name_of(id), so a slot costs eight bytes.
class NameIndex {
public:
    template <class NameOf>
    uint32_t find(std::string_view name, uint32_t hash, const NameOf& name_of) const
    {
        if (slots_.empty())
            return kNone;
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& s = slots_[i];
            if (s.id == kNone)
                return kNone;
            if (s.hash == hash && iequals(name_of(s.id), name))
                return s.id;
        }
    }

    void reserve(std::size_t n)
    {
        std::size_t size = 16;
        while (size < 2 * n)
            size *= 2;
        if (size > slots_.size()) {
            std::vector<Slot> old(size);
            old.swap(slots_);
            for (const Slot& s : old)
                if (s.id != kNone)
                    place(s.id, s.hash);
        }
    }

    // The name must not be in the table yet.
    void insert(uint32_t id, uint32_t hash)
    {
        if ((count_ + 1) * 2 > slots_.size())
            grow();
        place(id, hash);
        ++count_;
    }

private:
    struct Slot {
        uint32_t id = kNone;
        uint32_t hash = 0;
    };

    void place(uint32_t id, uint32_t hash)
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = hash & mask;
        while (slots_[i].id != kNone)
            i = (i + 1) & mask;
        slots_[i] = {id, hash};
    }

    void grow() { reserve(slots_.empty() ? 8 : slots_.size()); }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

} // namespace

std::optional<int32_t> parse_ini_integer(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);

    std::size_t prefix = 0;
    if (!s.empty() && (s[0] == '$' || s[0] == 'x' || s[0] == 'X'))
        prefix = 1;
    else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        prefix = 2;
    if (prefix) {
        s.remove_prefix(prefix);
        if (s.empty())
            return std::nullopt;
        uint64_t v = 0;
        for (char c : s) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return std::nullopt;
            v = v * 16 + static_cast<uint64_t>(d);
            if (v > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }

    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
        if (v > 2147483648LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

// buf holds the file's bytes and written the names and values written
// since; a Span at offset buf.size() or beyond lies in written. The index refers
// to them by offset and is kept small (8 bytes per key line), because a
// large file's load time is mostly the memory it touches.
struct IniFile::Impl {
    // Key ids: a key line of the file is its index in lines; an added key
    // is kAdded | its index in added.
    static constexpr uint32_t kAdded = 0x80000000u;

    struct Line {     // a key line of the file
        uint32_t begin; // its first byte that is not blank: the key name
        uint32_t end;   // after its last byte that is not blank
    };
    struct Span {
        uint32_t off, len;
    };
    struct Added {
        Span name, value;
        uint32_t next; // the next key added to the same section
    };
    struct Section {
        Span name;
        uint32_t first_line = 0, line_end = 0; // its key lines in the file
        uint32_t after_keys = 0; // the end of its last key line, or of its name
        uint32_t added_first = kNone, added_last = kNone;
        uint32_t key_count = 0;
        bool from_file = false;
    };

    std::string buf;
    std::string written;
    Scope scope;
    uint32_t last_written_section = kNone; // where write looks first
    std::vector<Section> sections; // those of the file, in file order, then added ones
    std::vector<Line> lines;
    std::vector<Span> changed; // by line: the value written, off kNone if none; empty until a write
    std::vector<Added> added;
    NameIndex section_index;
    std::unordered_map<uint32_t, NameIndex> key_indexes; // by section, for large sections
    std::unordered_map<std::string, uint32_t> key_names; // offsets of written key names

    std::string_view view(Span s) const
    {
        return s.off < buf.size() ? std::string_view(buf.data() + s.off, s.len)
                                  : std::string_view(written.data() + (s.off - buf.size()), s.len);
    }
    std::string_view section_name(uint32_t s) const { return view(sections[s].name); }

    // Name and value of a key line; the line holds "=", found again here.
    std::pair<std::string_view, std::string_view> split(const Line& l) const
    {
        std::pair<std::string_view, std::string_view> key;
        ini::split_key(std::string_view(buf.data() + l.begin, l.end - l.begin), key.first, key.second);
        return key;
    }

    std::string_view key_name(uint32_t id) const
    {
        return id & kAdded ? view(added[id & ~kAdded].name) : split(lines[id]).first;
    }

    std::string_view key_value(uint32_t id) const
    {
        if (id & kAdded)
            return trim(view(added[id & ~kAdded].value));
        if (!changed.empty() && changed[id].off != kNone)
            return trim(view(changed[id]));
        return split(lines[id]).second;
    }

    uint32_t find_section(std::string_view name, uint32_t hash) const
    {
        return section_index.find(name, hash, [this](uint32_t s) { return section_name(s); });
    }

    template <class Fn>
    void for_each_key(const Section& s, const Fn& fn) const
    {
        for (uint32_t i = s.first_line; i < s.line_end; ++i)
            fn(i);
        for (uint32_t a = s.added_first; a != kNone; a = added[a].next)
            fn(kAdded | a);
    }

    uint32_t find_key(uint32_t sec, std::string_view name) const
    {
        const Section& s = sections[sec];
        if (s.key_count >= kIndexedKeyCount) {
            const auto it = key_indexes.find(sec);
            return it->second.find(name, name_hash(name), [this](uint32_t id) { return key_name(id); });
        }
        for (uint32_t i = s.first_line; i < s.line_end; ++i)
            if (iequals(split(lines[i]).first, name))
                return i;
        for (uint32_t a = s.added_first; a != kNone; a = added[a].next)
            if (iequals(view(added[a].name), name))
                return kAdded | a;
        return kNone;
    }

    // Counts key id into its section; of equal names the first is found.
    void index_key(uint32_t sec, uint32_t id)
    {
        Section& s = sections[sec];
        ++s.key_count;
        if (s.key_count < kIndexedKeyCount)
            return;
        NameIndex& index = key_indexes[sec];
        const auto add = [&](uint32_t key) {
            const std::string_view name = key_name(key);
            const uint32_t h = name_hash(name);
            if (index.find(name, h, [this](uint32_t i) { return key_name(i); }) == kNone)
                index.insert(key, h);
        };
        if (s.key_count == kIndexedKeyCount)
            for_each_key(s, add);
        else
            add(id);
    }

    // The offset after the line that holds pos, and whether it has a line end.
    std::pair<std::size_t, bool> after_line(std::size_t pos) const
    {
        while (pos < buf.size() && buf[pos] != '\r' && buf[pos] != '\n')
            ++pos;
        if (pos == buf.size())
            return {pos, false};
        const bool crlf = buf[pos] == '\r' && pos + 1 < buf.size() && buf[pos + 1] == '\n';
        return {pos + (crlf ? 2 : 1), true};
    }

    void parse();

    // Offset of the next written byte; throws when n more would not fit.
    uint32_t next_written(std::size_t n) const
    {
        const std::size_t used = buf.size() + written.size();
        if (n > kMaxBytes - used)
            throw std::length_error("INI file too large");
        return static_cast<uint32_t>(used);
    }

    Span append(std::string_view s)
    {
        const uint32_t off = next_written(s.size());
        written.append(s);
        return {off, static_cast<uint32_t>(s.size())};
    }

    Span append_value(std::string_view v)
    {
        const uint32_t off = next_written(v.size());
        const std::size_t before = written.size();
        ini::put_value(v, [this](std::string_view piece) { written.append(piece); });
        return {off, static_cast<uint32_t>(written.size() - before)};
    }

    Span written_key_name(std::string_view name)
    {
        std::string k(name);
        const auto it = key_names.find(k);
        if (it != key_names.end())
            return {it->second, static_cast<uint32_t>(name.size())};
        const Span s = append(name);
        key_names.emplace(std::move(k), s.off);
        return s;
    }

    std::optional<std::string_view> value(uint32_t sec, std::string_view key) const
    {
        if (sec == kNone)
            return std::nullopt;
        const uint32_t id = find_key(sec, key);
        if (id == kNone)
            return std::nullopt;
        return key_value(id);
    }

    void write(std::string_view section, std::string_view key, std::string_view value);
};

void IniFile::Impl::parse()
{
    if (buf.size() > kMaxBytes)
        throw std::length_error("INI file too large");
    const char* p = buf.data();

    // The index grows with what it holds: no room is taken up front by
    // counting bytes, which any content can inflate; only what the scope
    // expects, up to one line in three bytes ("[]" or "k=", and a line end).
    const std::size_t most = buf.size() / 3;
    sections.reserve(std::min(scope.expected_sections, most));
    section_index.reserve(std::min(scope.expected_sections, most));
    lines.reserve(std::min(scope.expected_keys, most));
    const std::size_t start = std::string_view(buf).starts_with(ini::kByteOrderMark) ? 3 : 0;
    uint32_t current = kNone; // section of the key lines: none before the first and in repeats
    ini::for_each_line(std::string_view(buf).substr(start), true, [&](std::string_view text) {
        const ini::Line line = ini::read_line(text);
        if (line.kind == ini::Line::Kind::Section) {
            const uint32_t h = name_hash(line.name);
            if (scope.sections && !scope.sections(line.name)) {
                current = kNone;
            } else if (find_section(line.name, h) == kNone) {
                current = static_cast<uint32_t>(sections.size());
                Section s;
                s.name = {static_cast<uint32_t>(line.name.data() - p), static_cast<uint32_t>(line.name.size())};
                s.first_line = s.line_end = static_cast<uint32_t>(lines.size());
                s.after_keys = s.name.off + s.name.len;
                s.from_file = true;
                sections.push_back(s);
                section_index.insert(current, h);
            } else {
                current = kNone;
            }
        } else if (line.kind == ini::Line::Kind::Key && current != kNone) {
            const auto begin = static_cast<uint32_t>(line.text.data() - p);
            const auto end = begin + static_cast<uint32_t>(line.text.size());
            sections[current].after_keys = end;
            if (scope.keys && (!scope.keys(line.name) || find_key(current, line.name) != kNone))
                return;
            const auto id = static_cast<uint32_t>(lines.size());
            lines.push_back({begin, end});
            sections[current].line_end = id + 1;
            index_key(current, id);
        }
    });
}

void IniFile::Impl::write(std::string_view section, std::string_view key, std::string_view value)
{
    // Writes come section by section, mostly in file order: try the last
    // section written and the one after it before the hash lookup. Section
    // names are unique, so a match is the section.
    uint32_t sec = kNone;
    for (uint32_t candidate : {last_written_section, last_written_section + 1})
        if (sec == kNone && candidate < sections.size() && iequals(section_name(candidate), section))
            sec = candidate;
    const uint32_t h = sec == kNone ? name_hash(section) : 0;
    if (sec == kNone)
        sec = find_section(section, h);
    if (sec == kNone) {
        Section s;
        s.name = append(section);
        sec = static_cast<uint32_t>(sections.size());
        sections.push_back(s);
        section_index.insert(sec, h);
    }
    last_written_section = sec;
    const Span v = append_value(value);
    const uint32_t id = find_key(sec, key);
    if (id == kNone) {
        const auto a = static_cast<uint32_t>(added.size());
        added.push_back({written_key_name(key), v, kNone});
        Section& s = sections[sec];
        if (s.added_last == kNone)
            s.added_first = a;
        else
            added[s.added_last].next = a;
        s.added_last = a;
        index_key(sec, kAdded | a);
    } else if (id & kAdded) {
        added[id & ~kAdded].value = v;
    } else {
        if (changed.empty())
            changed.assign(lines.size(), Span{kNone, 0});
        changed[id] = v;
    }
}

IniFile::IniFile() : d_(std::make_unique<Impl>()) {}

IniFile::IniFile(std::string bytes, Scope scope) : d_(std::make_unique<Impl>())
{
    d_->buf = std::move(bytes);
    d_->scope = std::move(scope);
    d_->parse();
}

IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;
IniFile::~IniFile() = default;

IniFile::SectionView IniFile::section(std::string_view name) const
{
    return SectionView(this, d_->find_section(name, name_hash(name)));
}

IniFile::SectionView IniFile::section(std::string_view name, const SectionView& previous) const
{
    // Names in the index are unique, so a match here is the section.
    const uint32_t next = previous.index_ + 1;
    if (previous.exists() && next < d_->sections.size() && iequals(d_->section_name(next), name))
        return SectionView(this, next);
    return section(name);
}

bool IniFile::has_section(std::string_view section) const { return this->section(section).exists(); }

bool IniFile::holds_bytes() const { return !d_->buf.empty(); }

bool IniFile::SectionView::exists() const { return index_ != kNone; }

bool IniFile::SectionView::has_key(std::string_view key) const { return value(key).has_value(); }

std::optional<std::string_view> IniFile::SectionView::value(std::string_view key) const
{
    return ini_->d_->value(index_, key);
}

std::string IniFile::SectionView::read_string(std::string_view key, std::string_view def) const
{
    const auto v = value(key);
    return std::string(v ? ini::reading_form(*v) : def);
}

int32_t IniFile::SectionView::read_integer(std::string_view key, int32_t def) const
{
    const auto v = value(key);
    if (!v)
        return def;
    return parse_ini_integer(ini::reading_form(*v)).value_or(def);
}

bool IniFile::SectionView::read_bool(std::string_view key, bool def) const
{
    return read_integer(key, def ? 1 : 0) != 0;
}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view def) const
{
    return this->section(section).read_string(key, def);
}

int32_t IniFile::read_integer(std::string_view section, std::string_view key, int32_t def) const
{
    return this->section(section).read_integer(key, def);
}

bool IniFile::read_bool(std::string_view section, std::string_view key, bool def) const
{
    return this->section(section).read_bool(key, def);
}

void IniFile::write_string(std::string_view section, std::string_view key, std::string_view value)
{
    d_->write(section, key, value);
}

void IniFile::write_integer(std::string_view section, std::string_view key, int32_t value)
{
    d_->write(section, key, std::to_string(value));
}

void IniFile::write_bool(std::string_view section, std::string_view key, bool value)
{
    d_->write(section, key, value ? "1" : "0");
}

void IniFile::reserve(std::size_t sections, std::size_t keys, std::size_t bytes)
{
    Impl& d = *d_;
    d.sections.reserve(d.sections.size() + sections);
    d.section_index.reserve(d.sections.size() + sections);
    d.added.reserve(d.added.size() + keys);
    if (bytes <= kMaxBytes - d.buf.size() - d.written.size())
        d.written.reserve(d.written.size() + bytes);
}

void IniFile::write_to(const ChunkSink& sink) const
{
    const Impl& d = *d_;
    ini::ChunkWriter out(sink);
    const auto put_added_keys = [&](const Impl::Section& sec) {
        for (uint32_t a = sec.added_first; a != kNone; a = d.added[a].next)
            out.key_line(d.view(d.added[a].name), d.view(d.added[a].value));
    };
    const auto put_file = [&](std::size_t from, std::size_t to) {
        out.put(std::string_view(d.buf).substr(from, to - from));
    };

    // The file's own lines, with changed values and added keys.
    std::size_t copied = 0;
    std::size_t s = 0;
    for (; s < d.sections.size() && d.sections[s].from_file; ++s) {
        const Impl::Section& sec = d.sections[s];
        if (!d.changed.empty()) {
            for (uint32_t i = sec.first_line; i < sec.line_end; ++i) {
                const Impl::Span v = d.changed[i];
                if (v.off == kNone)
                    continue;
                const Impl::Line& line = d.lines[i];
                put_file(copied, line.begin);
                out.put(d.split(line).first);
                out.put("=");
                out.put(d.view(v));
                copied = line.end;
            }
        }
        if (sec.added_first == kNone)
            continue;
        // After the section's last key line, or its header when it has none.
        const auto [insert_at, has_eol] = d.after_line(sec.after_keys);
        put_file(copied, insert_at);
        copied = insert_at;
        if (!has_eol)
            out.put("\r\n");
        put_added_keys(sec);
    }
    put_file(copied, d.buf.size());

    // Added sections at the end.
    if (s < d.sections.size() && out.in_line())
        out.put("\r\n");
    for (; s < d.sections.size(); ++s) {
        const Impl::Section& sec = d.sections[s];
        out.section_line(d.view(sec.name));
        put_added_keys(sec);
    }
    out.flush();
}

std::string IniFile::bytes() const
{
    std::string out;
    out.reserve(d_->buf.size() + d_->written.size() + 4 * d_->added.size() + 4 * d_->sections.size());
    write_to([&](std::string_view chunk) { out.append(chunk); });
    return out;
}

} // namespace zelta
