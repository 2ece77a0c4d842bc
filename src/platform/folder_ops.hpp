#pragma once
// File-system steps whose guarantees differ between the systems: moving a
// whole folder in one step, marking a file runnable, making a rename
// survive a power cut, and reading the free space.
#include <cstdint>
#include <filesystem>

#include "base/result.hpp"

namespace zandori::platform {

// Renames the folder `from` to `to` on the same file system in one step;
// `to` must not exist. Windows refuses while any file inside `from` is open
// (a running program), which leaves both names as they were.
Result<void> move_folder(const std::filesystem::path& from, const std::filesystem::path& to);

// Marks `file` as runnable where the system keeps such a mark (Linux: execute
// permission wherever it is readable). Windows runs files by their extension.
Result<void> mark_executable(const std::filesystem::path& file);

// Makes the entries of `dir` (a file renamed into it) durable. Linux syncs the
// folder itself; on Windows a flushed file's rename needs nothing more.
Result<void> sync_folder(const std::filesystem::path& dir);

// The bytes an unprivileged user may still write on the file system that
// holds `dir` (an existing folder).
Result<std::uint64_t> free_space(const std::filesystem::path& dir);

}  // namespace zandori::platform
