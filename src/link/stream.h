#pragma once
// The byte stream that loads a playlist into the display: the preamble,
// one record per entry (header, text, CR) and the end byte. A pure
// function of the playlist; nothing here touches the port.
#include "model/playlist.h"
#include "model/textitem.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace zelta {

inline constexpr std::array<char, 5> kPreamble = {0x0D, 0x0D, 0x0D, 0x0A, 0x01};
inline constexpr char kRecordEnd = 0x0D;
inline constexpr char kStreamEnd = 0x1A;
inline constexpr size_t kHeaderSize = 6;
// Modes above 2 show a fixed 16-character line.
inline constexpr size_t kFixedTextLength = 16;

// How many bytes of the entry's text go out: modes above 2 cut it to 16.
// Arithmetic rather than a condition: modes vary from entry to entry, and
// mispredicted branches would cost more than the copying.
[[gnu::always_inline]] inline size_t sent_text_length(const TTextItem& item)
{
    const size_t fixed = item.mode > 2;
    return std::min(item.text.size(), kFixedTextLength | (fixed - 1)); // 16, or no limit
}

// Low 8 bits of mode+1, inverse+1, 2, blink+1, duration+1, speed+1.
std::array<char, kHeaderSize> entry_header(const TTextItem& item);

// The text as sent: modes above 2 are cut to 16 bytes and, when inverse,
// filled with spaces to 16; modes up to 2 (also negative ones) go whole.
// Works on a copy; the entry is never changed.
std::string entry_text(const TTextItem& item);

// Bytes of one record: header, text and the closing CR.
size_t record_size(const TTextItem& item);
// Bytes of the whole stream for the playlist.
size_t stream_size(const Playlist& playlist);

std::string encode_stream(const Playlist& playlist);

} // namespace zelta
