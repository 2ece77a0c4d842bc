#pragma once
#include <cstdint>
#include <filesystem>

namespace zandori::install {

// The bytes of every file under `dir`, links not followed; what cannot be
// read counts as nothing, a missing folder as 0. Walks the whole tree: call
// it off the page's thread.
std::uint64_t installed_size(const std::filesystem::path& dir);

}  // namespace zandori::install
