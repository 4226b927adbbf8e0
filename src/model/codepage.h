#pragma once
// The one place where entry text (bytes) meets the screen (Unicode).
// Entry text is Windows-1250; its five undefined bytes map to the C1
// controls of the same value so that every byte survives a round trip.
#include <QString>
#include <string>
#include <string_view>

namespace zelta {

QString decode_text(std::string_view bytes);
// A character the code page cannot hold becomes '?'.
std::string encode_text(QStringView text);

} // namespace zelta
