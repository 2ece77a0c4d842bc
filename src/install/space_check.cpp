/*
 * Estimates the room an install needs and compares it with a free-space figure read through the
 * caller's function. A disk with exactly the needed amount passes.
 */
#include "install/space_check.hpp"

#include <cstdio>

#include "logging/log.hpp"

namespace zandori::install {

std::uint64_t space_needed(bool zip_route, std::uint64_t package_bytes) {
    // Both results stop at the largest value instead of wrapping to a small one. A package of
    // 36,000,000 bytes needs 72.0 MB as a zip and, with the margin of 67,108,864 bytes, 103.1 MB
    // as a setup program.
    if (zip_route) return package_bytes > UINT64_MAX / 2 ? UINT64_MAX : package_bytes * 2;
    return package_bytes > UINT64_MAX - setup_margin_bytes ? UINT64_MAX : package_bytes + setup_margin_bytes;
}

std::string megabytes_text(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

Result<void> check_free_space(const FreeSpaceReading& reading, const std::filesystem::path& dir, bool zip_route,
                              std::uint64_t package_bytes) {
    auto free = reading(dir);
    if (!free) {
        logging::warn("zandori::install", "could not read the free space at " + dir.string() + ": " + free.error());
        return {};
    }
    const std::uint64_t needed = space_needed(zip_route, package_bytes);
    if (*free >= needed) return {};
    return fail("not enough disk space: the install needs " + megabytes_text(needed) + " and " + megabytes_text(*free) +
                " is free");
}

}  // namespace zandori::install
