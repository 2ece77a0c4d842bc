/*
 * Wraps one Win32 file handle, stored as an integer so that the shared header needs no Windows
 * types. Ownership moves with the object and ends in close() or the destructor, with `closed`
 * marking an object that holds nothing.
 */
#include <windows.h>

#include "platform/output_file.hpp"
#include "platform/platform.hpp"

namespace zandori::platform {

namespace {
// Not constexpr, because a reinterpret_cast is not allowed in a constant expression.
const std::intptr_t closed = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);

HANDLE handle_of(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Must be called right after the failing call, before another one can replace the thread's error
// code.
std::string last_error() { return os_error_text(static_cast<int>(GetLastError())); }
}  // namespace

// Windows runs files by their extension, so `executable` needs nothing here.
Result<OutputFile> OutputFile::create(const std::filesystem::path& path, bool, Existing existing) {
    const DWORD disposition = existing == Existing::refuse ? CREATE_NEW : CREATE_ALWAYS;
    // While the file is open, others may open it for reading but not for writing or deleting.
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return fail(last_error());
    return OutputFile(reinterpret_cast<std::intptr_t>(file));
}

// The user's application data folder is closed to other users already.
Result<OutputFile> OutputFile::create_private(const std::filesystem::path& path) {
    return create(path, false, Existing::refuse);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(other.handle_) { other.handle_ = closed; }

OutputFile::~OutputFile() {
    if (handle_ != closed) CloseHandle(handle_of(handle_));
}

Result<void> OutputFile::write(std::span<const unsigned char> bytes) {
    // Goes on from what was really written: 2.5 GiB takes at least three calls, of at most 1 GiB
    // each.
    while (!bytes.empty()) {
        // WriteFile takes at most 4 GiB - 1 per call.
        DWORD chunk = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(handle_of(handle_), bytes.data(), chunk, &written, nullptr)) return fail(last_error());
        bytes = bytes.subspan(written);
    }
    return {};
}

Result<void> OutputFile::sync() {
    if (!FlushFileBuffers(handle_of(handle_))) return fail(last_error());
    return {};
}

Result<void> OutputFile::close() {
    HANDLE file = handle_of(handle_);
    // Cleared first, so the destructor does not close the handle again when CloseHandle fails.
    handle_ = closed;
    if (!CloseHandle(file)) return fail(last_error());
    return {};
}

}  // namespace zandori::platform
