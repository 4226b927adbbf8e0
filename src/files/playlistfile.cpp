#include "files/playlistfile.h"

#include <algorithm>
#include <charconv>

namespace zelta {
namespace {

constexpr std::string_view kInfo = "info";

} // namespace

std::string playlist_section_name(int index)
{
    char hex[24];
    const auto r = std::to_chars(hex, hex + sizeof hex, static_cast<unsigned long>(index), 16);
    std::string name = "TxItem(0x";
    name.append(hex, r.ptr);
    name.push_back(')');
    return name;
}

void write_playlist(IniFile& ini, const Playlist& playlist)
{
    // Room for a new file's worth of sections, keys and values up front.
    std::size_t text_bytes = 0;
    for (const TTextItem& e : playlist.entries())
        text_bytes += e.text.size();
    const auto n = static_cast<std::size_t>(playlist.count());
    ini.reserve(n + 1, 5 * n + 2, text_bytes + 48 * n + 64);
    ini.write_string(kInfo, "sig", "ZELTA control playlist");
    ini.write_integer(kInfo, "icount", playlist.count());
    int i = 0;
    for (const TTextItem& e : playlist.entries()) {
        const std::string section = playlist_section_name(i++);
        ini.write_string(section, "Text", e.text);
        ini.write_integer(section, "Mode", e.mode);
        ini.write_integer(section, "Speed", e.speed);
        ini.write_integer(section, "Duration", e.duration);
        ini.write_bool(section, "Blink", e.blink);
    }
}

int playlist_entry_count(const IniFile& ini, int max_entries)
{
    const int32_t n = ini.read_integer(kInfo, "icount", 0);
    return n < 0 ? 0 : std::min(n, max_entries);
}

void read_playlist_entries(const IniFile& ini, int count,
                           const std::function<void(TTextItem&& entry)>& add)
{
    IniFile::SectionView section = ini.section(kInfo);
    for (int i = 0; i < count; ++i) {
        section = ini.section(playlist_section_name(i), section);
        TTextItem e;
        e.text = section.read_string("Text", "");
        e.mode = section.read_integer("Mode", 0);
        // The low 8 bits, as the fields are 8-bit: 257 gives 1, 255 gives -1.
        e.speed = static_cast<int8_t>(section.read_integer("Speed", 1));
        e.duration = static_cast<int8_t>(section.read_integer("Duration", 1));
        e.blink = section.read_bool("Blink", false);
        add(std::move(e));
    }
}

Playlist read_playlist(const IniFile& ini, int max_entries)
{
    Playlist p;
    const int n = playlist_entry_count(ini, max_entries);
    p.reserve(n);
    read_playlist_entries(ini, n, [&](TTextItem&& e) { p.append(std::move(e)); });
    return p;
}

} // namespace zelta
