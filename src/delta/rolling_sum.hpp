#pragma once
// The weak checksum of a window of bytes that slides one byte at a time in
// constant time (the rsync sum): finding a published block at any offset of
// an installed file costs one SHA-256 only where this sum already matches.
#include <cstdint>
#include <span>

namespace zandori::delta {

class RollingSum {
public:
    // The sum of `window`, which then slides over bytes of the same length.
    explicit RollingSum(std::span<const unsigned char> window);

    // Drops `out` (the window's first byte) and takes `in` after its last.
    void roll(unsigned char out, unsigned char in) {
        a_ = static_cast<std::uint16_t>(a_ - out + in);
        b_ = static_cast<std::uint16_t>(b_ - length_ * out + a_);
    }
    std::uint32_t value() const { return static_cast<std::uint32_t>(a_) | (static_cast<std::uint32_t>(b_) << 16); }

private:
    std::uint16_t a_ = 0;
    std::uint16_t b_ = 0;
    std::uint32_t length_ = 0;
};

inline std::uint32_t rolling_sum(std::span<const unsigned char> bytes) { return RollingSum(bytes).value(); }

}  // namespace zandori::delta
