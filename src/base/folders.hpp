#pragma once
#include <filesystem>

#include "base/result.hpp"

namespace zandori {

// The roaming app data folder joined with the application identifier; holds
// installed-tools.json and tools/. Error: "no app data dir: " and the reason.
Result<std::filesystem::path> app_data_dir();

// The local app data folder joined with the application identifier and "logs".
Result<std::filesystem::path> log_dir();

}  // namespace zandori
