#include <windows.h>

#include "platform/folder_ops.hpp"
#include "platform/platform.hpp"

namespace zandori::platform {

// No MOVEFILE_REPLACE_EXISTING: an existing `to` fails the move, and no
// MOVEFILE_COPY_ALLOWED: a folder is never copied file by file.
Result<void> move_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), 0)) return fail(os_error_text(static_cast<int>(GetLastError())));
    return {};
}

Result<void> mark_executable(const std::filesystem::path&) { return {}; }

Result<void> sync_folder(const std::filesystem::path&) { return {}; }

// The caller's share: a disk quota counts, as it does for the writes that follow.
Result<std::uint64_t> free_space(const std::filesystem::path& dir) {
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(dir.c_str(), &available, nullptr, nullptr)) {
        return fail(os_error_text(static_cast<int>(GetLastError())));
    }
    return static_cast<std::uint64_t>(available.QuadPart);
}

}  // namespace zandori::platform
