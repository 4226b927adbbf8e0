/*
 * Gives the stored speed, duration and blink numbers their labels, each from a table indexed by
 * the value itself, so the order of the words is part of the meaning.
 */
#include "model/textitem.h"

#include <array>

namespace zelta {
namespace {

// N is cast to int so that the comparison stays signed; 2 in kSpeed gives "fast", 3 gives "?".
template <size_t N>
std::string_view lookup(const std::array<std::string_view, N>& table, int value)
{
    if (value < 0 || value >= static_cast<int>(N))
        return "?";
    return table[static_cast<size_t>(value)];
}

constexpr std::array<std::string_view, 3> kSpeed = {"slow", "medium", "fast"};
constexpr std::array<std::string_view, 3> kDuration = {"long", "medium", "short"};
constexpr std::array<std::string_view, 2> kBlink = {"no", "yes"};

} // namespace

std::string_view speed_label(int value) { return lookup(kSpeed, value); }
std::string_view duration_label(int value) { return lookup(kDuration, value); }
std::string_view blink_label(int value) { return lookup(kBlink, value); }

} // namespace zelta
