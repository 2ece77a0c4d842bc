#include "delta/rolling_sum.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using zandori::delta::rolling_sum;
using zandori::delta::RollingSum;

// Sliding must give, at every offset, the sum taken afresh of that window;
// the bytes are high enough that the 16-bit halves wrap many times.
TEST(RollingSum, SlidingMatchesTheSumOfEveryWindow) {
    std::mt19937 generator(7);
    std::vector<unsigned char> bytes(5000);
    for (auto& byte : bytes) byte = static_cast<unsigned char>(generator() | 0x80);
    for (std::size_t window : {1u, 64u, 1024u}) {
        SCOPED_TRACE(window);
        std::span<const unsigned char> all(bytes);
        RollingSum sum(all.first(window));
        for (std::size_t start = 1; start + window <= bytes.size(); ++start) {
            sum.roll(bytes[start - 1], bytes[start + window - 1]);
            ASSERT_EQ(sum.value(), rolling_sum(all.subspan(start, window))) << "at " << start;
        }
    }
}

TEST(RollingSum, TellsApartWindowsThatHoldTheSameBytesInAnotherOrder) {
    const unsigned char ab[] = {1, 2, 3, 4};
    const unsigned char ba[] = {4, 3, 2, 1};
    EXPECT_NE(rolling_sum(ab), rolling_sum(ba));
}

}  // namespace
