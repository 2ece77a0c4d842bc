/*
 * Folds decimal digits into a 64-bit number in one pass, giving up with 0 at the first misfit.
 */
#include "install/content_length.hpp"

#include <limits>

namespace zandori::install {

std::uint64_t parse_content_length(std::string_view value) {
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    if (value.empty()) return 0;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t result = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return 0;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, which could wrap: after 1844674407370955161 a 5 still fits, a
        // 6 does not.
        if (result > (max - digit) / 10) return 0;
        result = result * 10 + digit;
    }
    return result;
}

}  // namespace zandori::install
