#pragma once
#include <filesystem>

#include "zip/archive.hpp"

namespace zandori::zip {

// Unpacks every entry below `dir`, keeping the folder structure and replacing
// files of the same name. Every entry is vetted before the first is written:
// names leading outside `dir`, encrypted entries, symbolic links and unknown
// methods refuse the whole archive. The error is the reader's description.
Result<void> extract_all(const Archive& archive, const std::filesystem::path& dir);

}  // namespace zandori::zip
