#pragma once
// The SHA-256 of a file on disk, read in pieces so that a large file costs
// one buffer, not its size.
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace zandori::install {

// Lower-case hexadecimal; fails with "cannot read \"<path>\"" when the file
// cannot be opened or a read breaks off before its end.
Result<std::string> file_sha256(const std::filesystem::path& path);

}  // namespace zandori::install
