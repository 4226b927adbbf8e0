// libFuzzer target: the INI reader and the playlist reader on arbitrary
// bytes, then the playlist saved back into the same file and read again.
// Any broken promise traps, so the fuzzer reports it as a crash.
#include "files/inifile.h"
#include "files/playlistfile.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    zelta::IniFile ini(bytes);
    check(ini.bytes() == bytes); // nothing written: every byte kept

    // A small bound keeps each run fast; the bound itself is a plain min().
    constexpr int kMaxEntries = 300;
    const Playlist read = zelta::read_playlist(ini, kMaxEntries);
    for (const TTextItem& e : read.entries())
        check(e.text.size() <= zelta::IniFile::kMaxTextLength && !e.inverse);

    zelta::write_playlist(ini, read);
    const zelta::IniFile saved(ini.bytes());
    const Playlist again = zelta::read_playlist(saved, kMaxEntries);
    check(again.count() == read.count());
    for (int i = 0; i < read.count(); ++i) {
        const TTextItem& a = read.item_at(i);
        const TTextItem& b = again.item_at(i);
        check(a.mode == b.mode && a.speed == b.speed && a.duration == b.duration && a.blink == b.blink);
        check(!survives(a.text) || a.text == b.text);
    }
    check(saved.read_string("info", "sig", "") == "ZELTA control playlist");
    return 0;
}
