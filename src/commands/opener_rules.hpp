#pragma once
// What the opener hands to the system. On Windows the same calls reach
// ShellExecute, which would start a program for a local path, so the page's
// own filters are not relied on.
#include <filesystem>
#include <string_view>

#include "base/result.hpp"

namespace zandori::app {

// Only http, https, mailto and tel addresses are opened.
Result<void> check_url_to_open(std::string_view url);

// Only an existing item strictly inside `app_data` (after following links) is revealed.
Result<void> check_item_to_reveal(const std::filesystem::path& app_data, const std::filesystem::path& item);

}  // namespace zandori::app
