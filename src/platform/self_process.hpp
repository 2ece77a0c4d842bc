#pragma once
// The running process itself, for the self-updater's hand-off: its
// arguments, a private scratch folder, and ending it at once. One file per
// operating system implements it (self_process_posix.cpp here).
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zandori::platform {

// The process's command-line arguments after its program name, verbatim.
std::vector<std::string> own_arguments();

// A new folder under the temporary folder that only the current user can
// enter, named `prefix` plus a unique suffix.
Result<std::filesystem::path> create_private_temp_dir(std::string_view prefix);

// Marks a file as executable by its owner only.
Result<void> make_owner_executable(const std::filesystem::path& file);

// Ends the process with `code` without unwinding or running exit handlers:
// other threads (window, relay) may still be running. Standard streams are
// flushed first so that the last log lines reach their files.
[[noreturn]] void exit_process(int code);

}  // namespace zandori::platform
