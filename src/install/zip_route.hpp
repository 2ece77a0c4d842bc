#pragma once
#include <filesystem>
#include <string>

#include "install/download.hpp"

namespace zandori::install {

// Replaces the install directory's content with the archive's. Runs only
// once the package has arrived whole, so a failed download never costs the
// installed version.
Result<void> install_from_zip(const Package& package, const std::filesystem::path& dir,
                              const std::string& entrypoint);

}  // namespace zandori::install
