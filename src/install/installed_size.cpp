/*
 * Adds up the regular files below a folder and returns what it has when the walk ends or breaks
 * off.
 */
#include "install/installed_size.hpp"

#include <system_error>

namespace zandori::install {

std::uint64_t installed_size(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // A separate error code keeps one unreadable entry from ending the walk.
        std::error_code unreadable;
        if (!it->is_regular_file(unreadable) || it->is_symlink(unreadable)) continue;
        auto size = it->file_size(unreadable);
        if (!unreadable) total += size;
    }
    return total;
}

}  // namespace zandori::install
