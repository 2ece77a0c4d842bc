#pragma once
// A file written from the start, replacing what was there, that reports
// failures as the system's error text. Used for unpacked archive entries, the
// downloaded setup program and the registry's replacement file.
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"

namespace zandori::platform {

class OutputFile {
public:
    // Whether a file already at the path is replaced or makes creation fail.
    enum class Existing { replace, refuse };

    // `executable` marks the file as runnable where the system keeps such a mark.
    static Result<OutputFile> create(const std::filesystem::path& path, bool executable,
                                     Existing existing = Existing::replace);
    // A new file only this user may read or write (Linux: mode 0600), never
    // through a link; fails when anything is at the path already.
    static Result<OutputFile> create_private(const std::filesystem::path& path);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    ~OutputFile();

    Result<void> write(std::span<const unsigned char> bytes);
    // Passes what the system still holds of the file on to the disk (fsync,
    // FlushFileBuffers), for a file that must survive a power cut.
    Result<void> sync();
    // Reports the failures a system only notices when the file is closed.
    Result<void> close();

private:
    explicit OutputFile(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
};

}  // namespace zandori::platform
