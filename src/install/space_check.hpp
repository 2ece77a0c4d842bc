#pragma once
// Refuses an install the disk cannot hold before its package is fetched.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "base/result.hpp"

namespace zandori::install {

// The bytes still writable on the file system of an existing folder.
using FreeSpaceReading = std::function<Result<std::uint64_t>(const std::filesystem::path&)>;

// A setup program unpacks its own payload; this much beyond the package keeps
// a setup program from filling the disk to its last byte.
constexpr std::uint64_t setup_margin_bytes = std::uint64_t(64) << 20;

// The zip route keeps the archive (in memory, or in a file under the app
// data folder when large) while it unpacks beside the previous version:
// twice the package. A setup program: the package (its
// temporary copy) plus the margin.
std::uint64_t space_needed(bool zip_route, std::uint64_t package_bytes);

// "12.3 MB": decimal megabytes with one decimal, the way file managers count.
std::string megabytes_text(std::uint64_t bytes);

// Fails with "not enough disk space: ..." naming both figures. A reading
// that fails lets the install go on: the write itself then reports the disk.
Result<void> check_free_space(const FreeSpaceReading& reading, const std::filesystem::path& dir, bool zip_route,
                              std::uint64_t package_bytes);

}  // namespace zandori::install
