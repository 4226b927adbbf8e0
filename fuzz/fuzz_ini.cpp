// libFuzzer target: the INI reader and the playlist reader on arbitrary
// bytes, then the playlist saved back into the same file and read again.
// The playlist reader, which goes through the bytes once and in pieces,
// must give what looking the values up one by one in the IniFile gives.
// Any broken promise traps, so the fuzzer reports it as a crash.
#include "files/inifile.h"
#include "files/playlistfile.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A text the reader gives back as it was written.
bool survives(const std::string& t)
{
    if (t.empty())
        return true;
    if (is_blank(t.front()) || is_blank(t.back()))
        return false;
    return !(t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front());
}

bool same(const Playlist& a, const Playlist& b)
{
    if (a.count() != b.count())
        return false;
    for (int i = 0; i < a.count(); ++i) {
        const TTextItem& x = a.item_at(i);
        const TTextItem& y = b.item_at(i);
        if (x.text != y.text || x.mode != y.mode || x.speed != y.speed || x.duration != y.duration
            || x.blink != y.blink || x.inverse != y.inverse)
            return false;
    }
    return true;
}

// The playlist by value lookups in the indexed file.
Playlist look_up(const zelta::IniFile& ini, int max_entries)
{
    const int n = std::clamp(ini.read_integer("info", "icount", 0), 0, max_entries);
    Playlist p;
    for (int i = 0; i < n; ++i) {
        const zelta::IniFile::SectionView s = ini.section(zelta::playlist_section_name(i));
        TTextItem e;
        e.text = s.read_string("Text", "");
        e.mode = s.read_integer("Mode", 0);
        e.speed = static_cast<int8_t>(s.read_integer("Speed", 1));
        e.duration = static_cast<int8_t>(s.read_integer("Duration", 1));
        e.blink = s.read_bool("Blink", false);
        e.inverse = s.read_bool("Inverse", false);
        p.append(std::move(e));
    }
    return p;
}

// The bytes read in three pieces, cut where the input says.
Playlist read_in_pieces(std::string_view bytes, int max_entries)
{
    const auto cut = [&](std::size_t from, std::size_t byte) {
        return from + (bytes.empty() ? 0 : static_cast<uint8_t>(bytes[byte]) % (bytes.size() - from + 1));
    };
    const std::size_t a = cut(0, 0);
    const std::size_t b = cut(a, bytes.size() - 1);
    zelta::PlaylistReader reader(max_entries);
    reader.read(bytes.substr(0, a));
    reader.read(bytes.substr(a, b - a));
    reader.read(bytes.substr(b));
    return reader.finish();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    zelta::IniFile ini(bytes);
    check(ini.bytes() == bytes); // nothing written: every byte kept

    // A small bound keeps each run fast; the bound itself is a plain min().
    constexpr int kMaxEntries = 300;
    const Playlist read = zelta::read_playlist(bytes, kMaxEntries);
    check(same(read, look_up(ini, kMaxEntries)));
    check(same(read, read_in_pieces(bytes, kMaxEntries)));
    for (const TTextItem& e : read.entries())
        check(e.text.size() <= zelta::IniFile::kMaxTextLength);

    // A long run of one of its bytes put in where the input says: a long
    // line is held cut short, and must still read as the index reads it.
    if (size > 1) {
        std::string stretched = bytes;
        stretched.insert(data[1] % size, 3000, bytes[data[0] % size]);
        check(same(read_in_pieces(stretched, kMaxEntries), look_up(zelta::IniFile(stretched), kMaxEntries)));
    }

    zelta::IniFile fresh;
    zelta::write_playlist(fresh, read);
    std::string direct;
    zelta::write_new_playlist(read, [&](std::string_view chunk) { direct.append(chunk); });
    check(direct == fresh.bytes()); // a new file written straight from the entries

    zelta::IniFile scoped(bytes, zelta::playlist_save_scope(read.count()));
    zelta::write_playlist(scoped, read);
    zelta::write_playlist(ini, read);
    check(scoped.bytes() == ini.bytes()); // the save indexes only what it writes
    const zelta::IniFile saved(ini.bytes());
    const Playlist again = zelta::read_playlist(ini.bytes(), kMaxEntries);
    check(again.count() == read.count());
    for (int i = 0; i < read.count(); ++i) {
        const TTextItem& a = read.item_at(i);
        const TTextItem& b = again.item_at(i);
        check(a.mode == b.mode && a.speed == b.speed && a.duration == b.duration && a.blink == b.blink
              && a.inverse == b.inverse);
        check(!survives(a.text) || a.text == b.text);
    }
    check(saved.read_string("info", "sig", "") == "ZELTA control playlist");
    return 0;
}
