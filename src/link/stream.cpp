#include "link/stream.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace zelta {
namespace {

// How much of the entry's text goes out, and how many spaces follow it.
struct TextShape {
    size_t take;
    size_t fill;
};

// Arithmetic rather than conditions, as sent_text_length.
[[gnu::always_inline]] inline TextShape text_shape(const TTextItem& item)
{
    const size_t fixed = item.mode > 2;
    const size_t take = sent_text_length(item);
    const size_t fill_to = (fixed & size_t(item.inverse)) * kFixedTextLength;
    return {take, std::max(take, fill_to) - take};
}

// Low 8 bits of value + 1, counted unsigned so that no value overflows.
[[gnu::always_inline]] inline uint64_t plus_one(int value)
{
    return (static_cast<uint32_t>(value) + 1u) & 0xFFu;
}

// The six header bytes in the low bytes of a word, first byte lowest.
[[gnu::always_inline]] inline uint64_t header_word(const TTextItem& item)
{
    return plus_one(item.mode) | plus_one(item.inverse) << 8 | uint64_t(2) << 16
        | plus_one(item.blink) << 24 | plus_one(item.duration) << 32
        | plus_one(item.speed) << 40;
}

constexpr char kSpaces[kFixedTextLength + 1] = "                ";
// How far encode_stream's fixed-size stores may reach past the last byte.
constexpr size_t kSlack = kFixedTextLength;

} // namespace

std::array<char, kHeaderSize> entry_header(const TTextItem& item)
{
    const uint64_t word = header_word(item);
    std::array<char, kHeaderSize> header;
    for (size_t i = 0; i < kHeaderSize; ++i)
        header[i] = static_cast<char>(word >> (8 * i));
    return header;
}

std::string entry_text(const TTextItem& item)
{
    const TextShape shape = text_shape(item);
    std::string text(item.text, 0, shape.take);
    text.append(shape.fill, ' ');
    return text;
}

size_t record_size(const TTextItem& item)
{
    const TextShape shape = text_shape(item);
    return kHeaderSize + shape.take + shape.fill + 1;
}

size_t stream_size(const Playlist& playlist)
{
    size_t size = kPreamble.size() + 1;
    for (const TTextItem& item : playlist.entries())
        size += record_size(item);
    return size;
}

std::string encode_stream(const Playlist& playlist)
{
    // One buffer of the exact size (plus slack for the fixed-size stores,
    // cut off at the end) and few branches: a long playlist encodes at
    // close to copying speed.
    const size_t size = stream_size(playlist);
    std::string stream(size + kSlack, '\0');
    char* out = std::copy(kPreamble.begin(), kPreamble.end(), stream.data());
    for (const TTextItem& item : playlist.entries()) {
        // Built in a register and stored at once; assembling the header
        // byte by byte in memory stalls on every entry.
        uint64_t header = header_word(item);
        if constexpr (std::endian::native == std::endian::big)
            header = __builtin_bswap64(header);
        std::memcpy(out, &header, sizeof header);
        out += kHeaderSize;

        const TextShape shape = text_shape(item);
        std::memcpy(out, item.text.data(), shape.take);
        // Always 16 spaces after the text: filling then needs no branch,
        // and where none are due the next bytes overwrite them.
        std::memcpy(out + shape.take, kSpaces, kFixedTextLength);
        out += shape.take + shape.fill;
        *out++ = kRecordEnd;
    }
    *out = kStreamEnd;
    stream.resize(size);
    return stream;
}

} // namespace zelta
