#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// One playlist entry. Values outside the ranges can come from a
// hand-edited playlist file; nothing here checks them.
struct TTextItem {
    int32_t mode = 0;      // 0..6
    std::string text;      // single-byte text, Windows-1250
    bool inverse = false;
    int8_t speed = 0;      // 0 slow, 1 medium, 2 fast
    int8_t duration = 0;   // 0 long, 1 medium, 2 short
    bool blink = false;
};

namespace zelta {

constexpr int kModeCount = 7;

// Setting labels by stored value; "?" for a value outside the table.
std::string_view speed_label(int value);
std::string_view duration_label(int value);
std::string_view blink_label(int value);

} // namespace zelta
