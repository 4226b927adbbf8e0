#include "files/playlistfile.h"

#include <charconv>
#include <stdexcept>

namespace zelta {
namespace {

constexpr std::string_view kInfo = "info";

// The writes of a save, in order: section(name) where a section's values
// begin, then key(name, value) for each of them. has_inverse() tells
// whether the section last begun already holds an "Inverse" key.
template <class Section, class Key, class HasInverse>
void playlist_writes(const Playlist& playlist, Section&& section, Key&& key, HasInverse&& has_inverse)
{
    char digits[16];
    const auto integer = [&](int32_t value) {
        return std::string_view(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    section(kInfo);
    key("sig", "ZELTA control playlist");
    key("icount", integer(playlist.count()));
    int i = 0;
    for (const TTextItem& e : playlist.entries()) {
        section(playlist_section_name(i++));
        key("Text", e.text);
        key("Mode", integer(e.mode));
        key("Speed", integer(e.speed));
        key("Duration", integer(e.duration));
        key("Blink", e.blink ? "1" : "0");
        // Only inverse entries add the key, so that a file without them keeps
        // its bytes; a key already there is set back, so it cannot make the
        // entry inverse again. The old Windows program ignores it.
        if (e.inverse)
            key("Inverse", "1");
        else if (has_inverse())
            key("Inverse", "0");
    }
}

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

IniFile::Scope playlist_save_scope(int count)
{
    return {[count](std::string_view section) {
                if (ini::iequals(section, kInfo))
                    return true;
                const int i = playlist_entry_index(section);
                return i >= 0 && i < count;
            },
            [](std::string_view key) {
                for (std::string_view k : {"sig", "icount", "Text", "Mode", "Speed", "Duration", "Blink", "Inverse"})
                    if (ini::iequals(key, k))
                        return true;
                return false;
            },
            // "info" and the entries' sections, with their keys.
            std::size_t(count) + 1, 6 * std::size_t(count) + 2};
}

void write_playlist(IniFile& ini, const Playlist& playlist)
{
    // Room for the values up front; sections and keys that the file lacks
    // are added as they come.
    std::size_t text_bytes = 0;
    for (const TTextItem& e : playlist.entries())
        text_bytes += e.text.size();
    ini.reserve(0, 0, text_bytes + 8 * static_cast<std::size_t>(playlist.count()) + 64);
    std::string section;
    IniFile::SectionView last = ini.section(std::string_view());
    playlist_writes(
        playlist, [&](std::string_view name) { section = name; },
        [&](std::string_view key, std::string_view value) { ini.write_string(section, key, value); },
        [&] {
            // Sections mostly follow each other in the file: found without a hash lookup.
            last = ini.section(section, last);
            return last.has_key("Inverse");
        });
}

void write_new_playlist(const Playlist& playlist, const ChunkSink& sink)
{
    // A file that could not be read back is not written.
    std::size_t total = 0;
    const ChunkSink counted = [&](std::string_view chunk) {
        total += chunk.size();
        if (total > ini::kMaxFileBytes)
            throw std::length_error("INI file too large");
        sink(chunk);
    };
    ini::ChunkWriter out(counted);
    playlist_writes(
        playlist, [&](std::string_view name) { out.section_line(name); },
        [&](std::string_view key, std::string_view value) { out.key_line(key, value); }, [] { return false; });
    out.flush();
}

Playlist read_playlist(std::string_view bytes, int max_entries)
{
    PlaylistReader reader(max_entries);
    reader.read(bytes);
    return reader.finish();
}

} // namespace zelta
