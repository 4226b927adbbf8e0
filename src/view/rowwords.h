#pragma once
// A row and a mode menu cell in words, for screen readers: what the icons
// and the labels show, said out.
#include <QString>

#include <cstddef>
#include <string_view>

struct TTextItem;

namespace zelta {

// What mode 0..6 does on the display ("scroll down"); "unknown (N)" for a
// value that a hand-edited file brought in.
QString mode_words(int mode);

// The same words translated, for tooltips: "scroll down, inverse".
QString mode_tip(int mode, bool inverse);

// Words and tooltips quote at most this many bytes of an entry's text,
// and mark the cut with "…": a text of megabytes costs no more than a line.
constexpr size_t kQuotedBytes = 2000;

// The entry with its text cut to kQuotedBytes, for quoting.
TTextItem quoted_head(const TTextItem& item);

// The entry's text as the row shows it: "&" marks are dropped ("&&" is one
// "&"), line breaks stay.
QString shown_text(std::string_view bytes);

// "mode scroll down, speed slow, duration short: Closed today": the mode,
// inverse when set, the settings the mode shows (blink only when on), then
// the text, or "no text"; for a row with the warning mark, then "; warning,
// the display shows: " and the text received. Texts are quoted up to
// kQuotedBytes.
QString row_words(const TTextItem& item);

// "Row 4 of 7, " and row_words.
QString row_name(int index, int count, const QString& words);

// A mode menu cell by its position 0..13: "Mode 3, scroll down, inverse".
QString menu_cell_words(int position);

} // namespace zelta
