#pragma once
// The one place where entry text (bytes) meets the screen (Unicode).
// Entry text is Windows-1250; its five undefined bytes map to the C1
// controls of the same value so that every byte survives a round trip.
#include <QString>
#include <string>
#include <string_view>

namespace zelta {

QString decode_text(std::string_view bytes);
// The text in Unicode normalization form C: a letter and its combining
// marks ("e" + U+0301, as macOS and some web pages give them) become one
// character where Unicode has it ("é"). Text that is already composed
// comes back as it is.
QString composed(QStringView text);
// The text with each bidirectional control character (U+061C, U+200E,
// U+200F, U+202A to U+202E, U+2066 to U+2069) shown as a visible mark,
// "[U+202E]", rather than applied: a name or a text from a file cannot
// turn the rest of a line around.
QString visible_bidi_controls(QStringView text);
// Whether a text that begins with this character may compose with the
// text before it (a combining mark, say): then the two must be composed
// together.
bool composes_with_previous(QChar first);
// The composed text in the code page; a character the code page cannot
// hold becomes '?'.
std::string encode_text(QStringView text);

} // namespace zelta
