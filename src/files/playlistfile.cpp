#include "files/playlistfile.h"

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

Playlist read_playlist(std::string_view bytes, int max_entries)
{
    PlaylistReader reader(max_entries);
    reader.read(bytes);
    return reader.finish();
}

} // namespace zelta
