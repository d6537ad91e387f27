/*
 * Checks that ClampToInt passes values inside the int range through unchanged and saturates larger
 * signed or unsigned values at INT_MAX or INT_MIN.
 */
#include "text/clamp.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <limits>

namespace vantrel::text {
namespace {

TEST(ClampToInt, KeepsWhatFitsAndStopsAtTheEnds) {
    EXPECT_EQ(ClampToInt(0), 0);
    EXPECT_EQ(ClampToInt(-7LL), -7);
    EXPECT_EQ(ClampToInt(std::size_t{INT_MAX}), INT_MAX);
    // INT_MAX + 1 is the first size_t past the top; it stops at INT_MAX and does not wrap to
    // INT_MIN.
    EXPECT_EQ(ClampToInt(std::size_t{INT_MAX} + 1), INT_MAX);
    EXPECT_EQ(ClampToInt(std::numeric_limits<std::size_t>::max()), INT_MAX);
    EXPECT_EQ(ClampToInt(99999999999LL), INT_MAX);
    EXPECT_EQ(ClampToInt(-99999999999LL), INT_MIN);
    EXPECT_EQ(ClampToInt(std::numeric_limits<long long>::min()), INT_MIN);
}

}  // namespace
}  // namespace vantrel::text
