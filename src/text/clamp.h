#pragma once

// Counts and numbers of a wider type handed to an interface that takes an int (progress bars,
// element coordinates).

#include <concepts>
#include <limits>
#include <utility>

namespace vantrel::text {

// The value, or the nearest end of the int range when it lies outside.
template <std::integral T>
constexpr int ClampToInt(T value) {
    if (std::cmp_less(value, std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    if (std::cmp_greater(value, std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    return static_cast<int>(value);
}

}  // namespace vantrel::text
