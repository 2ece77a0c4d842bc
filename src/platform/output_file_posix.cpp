/*
 * Wraps one file descriptor that has a single owner: the create calls open it, a move passes it
 * on, and close() or the destructor gives it up. `closed` marks an object that owns nothing, so
 * write and sync need an object that is neither moved from nor closed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_file.hpp"
#include "platform/platform.hpp"

namespace zandori::platform {

namespace {
constexpr std::intptr_t closed = -1;
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& path, bool executable, Existing existing) {
    // O_NOFOLLOW: a link planted at the path must not redirect the write
    // elsewhere. O_EXCL refuses a link too, even a dangling one.
    const int on_existing = existing == Existing::refuse ? O_EXCL : O_TRUNC;
    // The process umask still takes bits away from these modes.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | on_existing | O_CLOEXEC | O_NOFOLLOW, executable ? 0755 : 0644);
    if (fd < 0) return fail(os_error_text(errno));
    return OutputFile(fd);
}

Result<OutputFile> OutputFile::create_private(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(os_error_text(errno));
    return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = closed; }

OutputFile::~OutputFile() {
    // A failure here goes unseen; callers that need to know call close() first.
    if (handle_ != closed) ::close(static_cast<int>(handle_));
}

Result<void> OutputFile::write(std::span<const unsigned char> bytes) {
    // write may take fewer bytes than offered, so the loop goes on with the rest; a signal before
    // any byte was taken just repeats the call.
    while (!bytes.empty()) {
        ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(os_error_text(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Result<void> OutputFile::sync() {
    if (::fsync(static_cast<int>(handle_)) != 0) return fail(os_error_text(errno));
    return {};
}

Result<void> OutputFile::close() {
    int fd = static_cast<int>(handle_);
    // Cleared before the call, so even a failed close is not repeated by the destructor on a
    // number that may by then belong to another file.
    handle_ = closed;
    if (::close(fd) != 0) return fail(os_error_text(errno));
    return {};
}

}  // namespace zandori::platform
