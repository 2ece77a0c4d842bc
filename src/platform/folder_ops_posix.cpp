/*
 * Works on folders and files through POSIX calls that leave their error in errno, which is turned
 * into text at the point of failure.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/folder_ops.hpp"
#include "platform/platform.hpp"

namespace zandori::platform {

// A rename never copies, so a move to another file system fails and leaves `from` in place.
Result<void> move_folder(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return fail(os_error_text(errno));
    return {};
}

Result<void> mark_executable(const std::filesystem::path& file) {
    struct stat status;
    if (::stat(file.c_str(), &status) != 0) return fail(os_error_text(errno));
    // Execute goes only to those who can already read: 0640 gives readable 0440, shifted to 0110,
    // so the file ends as 0750.
    mode_t readable = status.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    if (::chmod(file.c_str(), (status.st_mode & 07777) | (readable >> 2)) != 0) return fail(os_error_text(errno));
    return {};
}

Result<void> sync_folder(const std::filesystem::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(os_error_text(errno));
    int synced = ::fsync(fd);
    // Saved at once, because close may overwrite errno before the text is built.
    int err = errno;
    ::close(fd);
    if (synced != 0) return fail(os_error_text(err));
    return {};
}

Result<std::uint64_t> free_space(const std::filesystem::path& dir) {
    struct statvfs status;
    if (::statvfs(dir.c_str(), &status) != 0) return fail(os_error_text(errno));
    // f_bavail counts blocks of f_frsize bytes open to ordinary users; widening it first keeps the
    // product in 64 bits.
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

}  // namespace zandori::platform
