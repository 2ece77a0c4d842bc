/*
 * Sums a whole window, weighting each byte by its distance from the end: bytes 1, 2, 3 give a_ = 6
 * and b_ = 3 + 4 + 3 = 10.
 */
#include "delta/rolling_sum.hpp"

namespace zandori::delta {

RollingSum::RollingSum(std::span<const unsigned char> window) : length_(static_cast<std::uint32_t>(window.size())) {
    std::uint32_t remaining = length_;
    for (unsigned char byte : window) {
        a_ = static_cast<std::uint16_t>(a_ + byte);
        b_ = static_cast<std::uint16_t>(b_ + remaining * byte);
        --remaining;
    }
}

}  // namespace zandori::delta
