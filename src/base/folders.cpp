/*
 * Joins the application identifier onto the base folders that the platform layer answers. Both
 * functions only build paths and create no folder, so code that writes there must do so.
 */
#include "base/folders.hpp"

#include "base/config.hpp"
#include "platform/platform.hpp"

namespace zandori {

Result<std::filesystem::path> app_data_dir() {
    auto roaming = platform::roaming_data_dir();
    if (!roaming) return fail("no app data dir: " + roaming.error());
    return *roaming / config::app_identifier;
}

Result<std::filesystem::path> log_dir() {
    auto local = platform::local_data_dir();
    if (!local) return fail("no log dir: " + local.error());
    return *local / config::app_identifier / "logs";
}

}  // namespace zandori
