#include "link/fit.h"

#include "model/codepage.h"
#include "model/errors.h"

#include <unicode/parseerr.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

namespace zelta {
namespace {

// Our rules come first: where Latin-ASCII reads differently („ gives ",,",
// ‚ gives ",", × gives "*"), where it keeps a character that the code page holds
// (€, °, ™, •, ´) or turns an invisible soft hyphen into "-". Then
// Latin-ASCII does the letters and the rest of the punctuation, and the
// last pass leaves nothing but printable ASCII.
constexpr char16_t kRules[] =
    u"\\r\\n > ' ' ;"
    u"[\\t\\n\\r] > ' ' ;"
    u"[[:Cc:]\\u00AD] > ;"           // the other controls (C0, DEL, C1), soft hyphen
    u"\\u201E > '\"' ;"              // „
    u"\\u201A > \\' ;"               // ‚
    u"\\u00D7 > x ;"                 // ×
    u"\\u20AC > EUR ;"               // €
    u"\\u00B0 > o ;"                 // °: 25 °C as 25 oC
    u"\\u2122 > TM ;"                // ™
    u"\\u2022 > '*' ;"               // •
    u"\\u00B4 > \\' ;"               // ´, typed for an apostrophe
    u":: Latin-ASCII ;"
    u"[^\\u0020-\\u007E] > '?' ;";

std::unique_ptr<icu::Transliterator> make_transliterator()
{
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createFromRules(
        icu::UnicodeString(u"zelta-fit"), icu::UnicodeString(kRules), UTRANS_FORWARD, where, status));
    if (U_FAILURE(status) || !t)
        throw Exception(std::string("Cannot fit texts: the transliteration rules failed (") + u_errorName(status)
                        + ")");
    return t;
}

// A transliterator is not to be shared between threads: each has its own,
// built once.
icu::Transliterator& transliterator()
{
    thread_local const std::unique_ptr<icu::Transliterator> t = make_transliterator();
    return *t;
}

// The whole chain on a text (decoded through the code page), every
// character of the result printable ASCII.
std::string transliterated(std::string_view text)
{
    const QString shown = decode_text(text);
    icu::UnicodeString s(reinterpret_cast<const UChar*>(shown.utf16()), int32_t(shown.size()));
    transliterator().transliterate(s);
    std::string out;
    out.reserve(size_t(s.length()));
    for (int32_t i = 0; i < s.length(); ++i) {
        const char16_t c = s.charAt(i);
        // The last rule leaves only printable ASCII; anything else would
        // be a fault of the rules, and must not reach the line.
        out.push_back(c >= 0x20 && c <= 0x7E ? char(c) : '?');
    }
    return out;
}

// What the chain makes of each byte on its own, asked of ICU once. A byte
// counts only where its result stays the same beside every kind of
// neighbour (letters of both cases, a digit, a space, itself, the text's
// ends); a text of such bytes is fitted byte by byte, as fast as the
// display check reads it. CR LF, the one rule across two bytes, is taken
// care of where the table is used. With the code page and the ICU of
// today every byte counts; the check stays so that another ICU's rules
// can only make fitting slower, never different.
struct ByteTable {
    // Room for each byte's result: "EUR", "...", "(C)" and "+/-" take the
    // most, three; a byte that gives more is left to the whole chain.
    static constexpr size_t kLongest = 4;
    std::array<std::array<char, kLongest>, 256> out{};
    std::array<uint8_t, 256> size{};
    std::array<bool, 256> context_free{};
};

const ByteTable& byte_table()
{
    static const ByteTable table = [] {
        ByteTable t;
        for (int b = 0; b < 256; ++b) {
            const std::string one(1, char(b));
            const std::string alone = transliterated(one);
            if (alone.size() > ByteTable::kLongest)
                continue; // left to the whole chain
            // The byte beside each neighbour, and twice over, in one text:
            // the neighbours are plain and stay as they are, so the text
            // reads piece by piece only where the byte does not look at
            // what is around it.
            std::string text = one;
            std::string expected = alone;
            for (const char* n : {"a", "A", "1", " ", "Aa", "aA"}) {
                text += n + one;
                expected += n + alone;
            }
            text += one;
            expected += alone;
            t.context_free[b] = transliterated(text) == expected;
            std::copy(alone.begin(), alone.end(), t.out[b].begin());
            t.size[b] = uint8_t(alone.size());
        }
        return t;
    }();
    return table;
}

} // namespace

bool text_fits(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

std::string fitted_text(std::string_view text)
{
    if (text_fits(text))
        return std::string(text);
    const ByteTable& table = byte_table();
    // The result's size first, so that it takes one block of just that
    // size; each byte's result then goes in as kLongest bytes (padded with
    // NULs, hence the slack at the end), and the cursor moves on by its
    // real size.
    size_t size = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!table.context_free[b])
            return transliterated(text);
        if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i; // CR LF is one line break: one space
        size += table.size[b];
    }
    std::string out(size + ByteTable::kLongest, '\0');
    char* to = out.data();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        std::memcpy(to, table.out[b].data(), ByteTable::kLongest);
        to += table.size[b];
    }
    out.resize(size);
    return out;
}

std::string transliterated_text(std::string_view text) { return transliterated(text); }

std::vector<FittedEntry> fit_playlist(Playlist& playlist)
{
    // Counted first: the result takes one block of its final size rather
    // than growing (on a large playlist, the copies and the fresh memory
    // of every step cost more than fitting the texts).
    size_t count = 0;
    for (const TTextItem& entry : playlist.entries())
        count += !text_fits(entry.text);
    std::vector<FittedEntry> changed;
    if (count == 0)
        return changed;
    changed.reserve(count);
    for (int i = 0; i < playlist.count(); ++i) {
        TTextItem& entry = playlist.item_at(i);
        if (text_fits(entry.text))
            continue;
        std::string after = fitted_text(entry.text);
        changed.push_back({i, std::exchange(entry.text, std::move(after))});
    }
    return changed;
}

} // namespace zelta
