#include "files/inifile.h"

#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace zelta {
namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// Offsets are 32-bit to keep the index small: a file together with the
// values written into it must stay below this size.
constexpr std::size_t kMaxBytes = 0xFFFFFFF0u;
// A section with this many keys gets a hash index of its own; smaller
// sections are searched key by key.
constexpr uint32_t kIndexedKeyCount = 16;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    return true;
}

uint32_t name_hash(std::string_view s)
{
    uint32_t h = 2166136261u; // FNV-1a, then a final mix for the low bits
    for (char c : s) {
        h ^= static_cast<uint8_t>(ascii_lower(c));
        h *= 16777619u;
    }
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    return h;
}

std::string_view trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b]))
        ++b;
    while (e > b && is_blank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Quotes enclosing the whole value removed, then cut.
std::string_view reading_form(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v.substr(0, IniFile::kMaxTextLength);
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

    void grow()
    {
        std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& s : old)
            if (s.id != kNone)
                place(s.id, s.hash);
    }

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

// buf holds the file's bytes (file_size of them), followed by the names
// and values written since. Keys and sections refer to it by offset.
struct IniFile::Impl {
    struct Key {
        uint32_t name_off, name_len;
        uint32_t value_off, value_len; // the current value
        uint32_t replace_end;          // key line read from the file: end of its value there
        uint32_t next;                 // added key: the next one added to its section
        bool changed;                  // key line read from the file: written since
    };
    struct Section {
        uint32_t name_off, name_len;
        uint32_t first_key = 0, key_end = 0; // key lines read from the file
        uint32_t added_first = kNone, added_last = kNone;
        uint32_t key_count = 0;
        uint32_t insert_at = 0;        // where added key lines go in the file
        bool from_file = false;
        bool insert_needs_eol = false; // insert_at is the end of a last line without line end
    };

    std::string buf;
    std::size_t file_size = 0;
    std::vector<Section> sections; // those read from the file, in file order, then added ones
    std::vector<Key> keys;         // key lines of the file in file order, then added keys
    NameIndex section_index;
    std::unordered_map<uint32_t, NameIndex> key_indexes; // by section
    std::unordered_map<std::string, uint32_t> key_names; // written key names in buf

    std::string_view view(uint32_t off, uint32_t len) const { return {buf.data() + off, len}; }
    std::string_view section_name(uint32_t s) const
    {
        return view(sections[s].name_off, sections[s].name_len);
    }
    std::string_view key_name(uint32_t k) const { return view(keys[k].name_off, keys[k].name_len); }

    uint32_t find_section(std::string_view name, uint32_t hash) const
    {
        return section_index.find(name, hash, [this](uint32_t s) { return section_name(s); });
    }

    template <class Fn>
    void for_each_key(const Section& s, const Fn& fn) const
    {
        for (uint32_t k = s.first_key; k < s.key_end; ++k)
            fn(k);
        for (uint32_t k = s.added_first; k != kNone; k = keys[k].next)
            fn(k);
    }

    uint32_t find_key(uint32_t sec, std::string_view name) const
    {
        const Section& s = sections[sec];
        if (s.key_count >= kIndexedKeyCount) {
            const auto it = key_indexes.find(sec);
            return it->second.find(name, name_hash(name), [this](uint32_t k) { return key_name(k); });
        }
        for (uint32_t k = s.first_key; k < s.key_end; ++k)
            if (iequals(key_name(k), name))
                return k;
        for (uint32_t k = s.added_first; k != kNone; k = keys[k].next)
            if (iequals(key_name(k), name))
                return k;
        return kNone;
    }

    // Counts key k into its section; the first of equal names is the one found.
    void index_key(uint32_t sec, uint32_t k)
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
            add(k);
    }

    void parse();

    void reserve_bytes(std::size_t n)
    {
        if (n > kMaxBytes - buf.size())
            throw std::length_error("INI file too large");
    }

    uint32_t append(std::string_view s)
    {
        reserve_bytes(s.size());
        const auto off = static_cast<uint32_t>(buf.size());
        buf.append(s);
        return off;
    }

    // A line break (CR LF, CR or LF) becomes one space.
    uint32_t append_value(std::string_view v)
    {
        reserve_bytes(v.size());
        const auto off = static_cast<uint32_t>(buf.size());
        std::size_t start = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] != '\r' && v[i] != '\n')
                continue;
            buf.append(v.substr(start, i - start));
            buf.push_back(' ');
            if (v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
        buf.append(v.substr(start));
        return off;
    }

    uint32_t written_key_name(std::string_view name)
    {
        std::string k(name);
        const auto it = key_names.find(k);
        if (it != key_names.end())
            return it->second;
        const uint32_t off = append(name);
        key_names.emplace(std::move(k), off);
        return off;
    }

    std::optional<std::string_view> value(std::string_view section, std::string_view key) const
    {
        const uint32_t sec = find_section(section, name_hash(section));
        if (sec == kNone)
            return std::nullopt;
        const uint32_t k = find_key(sec, key);
        if (k == kNone)
            return std::nullopt;
        return trim(view(keys[k].value_off, keys[k].value_len));
    }

    void write(std::string_view section, std::string_view key, std::string_view value);
};

void IniFile::Impl::parse()
{
    if (buf.size() > kMaxBytes)
        throw std::length_error("INI file too large");
    file_size = buf.size();
    const char* p = buf.data();
    const std::size_t n = buf.size();
    std::size_t pos = (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) ? 3 : 0;
    uint32_t current = kNone; // section of the key lines, none before the first and in repeats

    while (pos < n) {
        std::size_t end = pos;
        while (end < n && p[end] != '\n' && p[end] != '\r')
            ++end;
        std::size_t next = end;
        if (next < n)
            next += (p[next] == '\r' && next + 1 < n && p[next + 1] == '\n') ? 2 : 1;

        std::size_t b = pos, e = end;
        while (b < e && is_blank(p[b]))
            ++b;
        while (e > b && is_blank(p[e - 1]))
            --e;
        const void* close = b < e && p[b] == '[' ? std::memchr(p + b + 1, ']', e - b - 1) : nullptr;
        if (close) {
            const std::string_view name =
                trim(std::string_view(p + b + 1, static_cast<const char*>(close) - (p + b + 1)));
            const uint32_t h = name_hash(name);
            if (find_section(name, h) == kNone) {
                current = static_cast<uint32_t>(sections.size());
                Section s;
                s.name_off = static_cast<uint32_t>(name.data() - p);
                s.name_len = static_cast<uint32_t>(name.size());
                s.first_key = s.key_end = static_cast<uint32_t>(keys.size());
                s.from_file = true;
                s.insert_at = static_cast<uint32_t>(next);
                s.insert_needs_eol = end == n;
                sections.push_back(s);
                section_index.insert(current, h);
            } else {
                current = kNone;
            }
        } else if (b < e && p[b] != ';' && current != kNone) {
            const void* eq = std::memchr(p + b, '=', e - b);
            if (eq) {
                const std::size_t eq_pos = static_cast<const char*>(eq) - p;
                const std::string_view name = trim(std::string_view(p + b, eq_pos - b));
                std::size_t vb = eq_pos + 1;
                while (vb < e && is_blank(p[vb]))
                    ++vb;
                Key k;
                k.name_off = static_cast<uint32_t>(name.data() - p);
                k.name_len = static_cast<uint32_t>(name.size());
                k.value_off = static_cast<uint32_t>(vb);
                k.value_len = static_cast<uint32_t>(e - vb);
                k.replace_end = static_cast<uint32_t>(e);
                k.next = kNone;
                k.changed = false;
                const auto ki = static_cast<uint32_t>(keys.size());
                keys.push_back(k);
                Section& s = sections[current];
                s.key_end = ki + 1;
                s.insert_at = static_cast<uint32_t>(next);
                s.insert_needs_eol = end == n;
                index_key(current, ki);
            }
        }
        pos = next;
    }
}

void IniFile::Impl::write(std::string_view section, std::string_view key, std::string_view value)
{
    const uint32_t h = name_hash(section);
    uint32_t sec = find_section(section, h);
    if (sec == kNone) {
        Section s;
        s.name_off = append(section);
        s.name_len = static_cast<uint32_t>(section.size());
        sec = static_cast<uint32_t>(sections.size());
        sections.push_back(s);
        section_index.insert(sec, h);
    }
    const uint32_t value_off = append_value(value);
    const auto value_len = static_cast<uint32_t>(buf.size() - value_off);

    const uint32_t found = find_key(sec, key);
    if (found != kNone) {
        keys[found].value_off = value_off;
        keys[found].value_len = value_len;
        keys[found].changed = true;
        return;
    }
    Key k;
    k.name_off = written_key_name(key);
    k.name_len = static_cast<uint32_t>(key.size());
    k.value_off = value_off;
    k.value_len = value_len;
    k.replace_end = 0;
    k.next = kNone;
    k.changed = true;
    const auto ki = static_cast<uint32_t>(keys.size());
    keys.push_back(k);
    Section& s = sections[sec];
    if (s.added_last == kNone)
        s.added_first = ki;
    else
        keys[s.added_last].next = ki;
    s.added_last = ki;
    index_key(sec, ki);
}

IniFile::IniFile() : d_(std::make_unique<Impl>()) {}

IniFile::IniFile(std::string bytes) : d_(std::make_unique<Impl>())
{
    d_->buf = std::move(bytes);
    d_->parse();
}

IniFile::IniFile(IniFile&&) noexcept = default;
IniFile& IniFile::operator=(IniFile&&) noexcept = default;
IniFile::~IniFile() = default;

bool IniFile::has_section(std::string_view section) const
{
    return d_->find_section(section, name_hash(section)) != kNone;
}

std::string IniFile::read_string(std::string_view section, std::string_view key,
                                 std::string_view def) const
{
    const auto v = d_->value(section, key);
    return std::string(v ? reading_form(*v) : def);
}

int32_t IniFile::read_integer(std::string_view section, std::string_view key, int32_t def) const
{
    const auto v = d_->value(section, key);
    if (!v)
        return def;
    return parse_ini_integer(reading_form(*v)).value_or(def);
}

bool IniFile::read_bool(std::string_view section, std::string_view key, bool def) const
{
    return read_integer(section, key, def ? 1 : 0) != 0;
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

std::string IniFile::bytes() const
{
    const Impl& d = *d_;
    std::string out;
    out.reserve(d.buf.size() + 2 * d.keys.size() + 4 * d.sections.size());
    const auto put_key = [&](const Impl::Key& k) {
        out.append(d.buf, k.name_off, k.name_len);
        out.push_back('=');
        out.append(d.buf, k.value_off, k.value_len);
    };

    // The file's own lines, with changed values and added keys.
    std::size_t copied = 0;
    std::size_t s = 0;
    for (; s < d.sections.size() && d.sections[s].from_file; ++s) {
        const Impl::Section& sec = d.sections[s];
        for (uint32_t k = sec.first_key; k < sec.key_end; ++k) {
            const Impl::Key& key = d.keys[k];
            if (!key.changed)
                continue;
            out.append(d.buf, copied, key.name_off - copied);
            put_key(key);
            copied = key.replace_end;
        }
        if (sec.added_first == kNone)
            continue;
        out.append(d.buf, copied, sec.insert_at - copied);
        copied = sec.insert_at;
        if (sec.insert_needs_eol)
            out += "\r\n";
        for (uint32_t k = sec.added_first; k != kNone; k = d.keys[k].next) {
            put_key(d.keys[k]);
            out += "\r\n";
        }
    }
    out.append(d.buf, copied, d.file_size - copied);

    // Added sections at the end.
    if (s < d.sections.size() && !out.empty() && out.back() != '\n' && out.back() != '\r')
        out += "\r\n";
    for (; s < d.sections.size(); ++s) {
        const Impl::Section& sec = d.sections[s];
        out.push_back('[');
        out.append(d.buf, sec.name_off, sec.name_len);
        out += "]\r\n";
        for (uint32_t k = sec.added_first; k != kNone; k = d.keys[k].next) {
            put_key(d.keys[k]);
            out += "\r\n";
        }
    }
    return out;
}

} // namespace zelta
