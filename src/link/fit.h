#pragma once
// Fitting an entry's text to what the display can show: the line carries
// seven bits and the display has no code page, so every character beyond
// plain printable ASCII is replaced by the plain characters that read the
// same (ř→r, ß→ss, „→", …→..., €→EUR). A line break or a tab becomes one
// space, other control characters go, a character with no plain form
// becomes '?'. Nothing is cut: the display's own cut stays the check's
// business.
//
// The text is read as the window shows it (the code page) and goes
// through ICU's transliteration: a few rules of our own, then ICU's
// Latin-ASCII, then '?' for whatever is left (see fit.cpp). Each byte's
// result is asked of ICU once and kept in a table.
#include "model/playlist.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelta {

// Whether the text already reads right: every byte printable ASCII
// (0x20..0x7E). Exactly the texts that fitted_text gives back unchanged.
bool text_fits(std::string_view text);

// The fitted text; printable ASCII only. A text that fits comes back byte
// for byte.
std::string fitted_text(std::string_view text);

// The same text through ICU's whole chain, character by character, with
// none of the shortcuts that fitted_text takes: what fitted_text must give
// for every text. Slow; the tests compare the two.
std::string transliterated_text(std::string_view text);

// An entry that fit_playlist changed, with its text as it was.
struct FittedEntry {
    int index = 0;
    std::string before;
};

// Fits every entry's text in place; returns the changed entries in order.
std::vector<FittedEntry> fit_playlist(Playlist& playlist);

} // namespace zelta
