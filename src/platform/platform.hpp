#pragma once
// The operating-system seam below the window: folders, processes, the system
// URL handler. Only platform_*.cpp include OS headers; everything above this
// header is shared between Linux and Windows.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/result.hpp"

namespace zandori::platform {

// The per-user roaming application data folder (Windows: FOLDERID_RoamingAppData,
// Linux: $XDG_DATA_HOME or ~/.local/share). The error is the reason it is unknown.
Result<std::filesystem::path> roaming_data_dir();

// The per-user local application data folder (Windows: FOLDERID_LocalAppData).
Result<std::filesystem::path> local_data_dir();

// The user's temporary folder (Linux: $TMPDIR or /tmp).
std::filesystem::path temp_dir();

// The system's description of an OS error code, in the form every native
// error text uses: "<description> (os error <code>)".
std::string os_error_text(int code);

// Starts `program` as an independent process that outlives the launcher and
// is never waited for: working directory `working_dir`, arguments `args`,
// environment and standard streams inherited.
Result<void> spawn_detached(const std::filesystem::path& program,
                            const std::vector<std::string>& args,
                            const std::filesystem::path& working_dir);

// Runs `program` with `args` and waits for it without a time limit.
// Answers its exit code as the platform reports it.
Result<std::uint32_t> run_and_wait(const std::filesystem::path& program,
                                   const std::vector<std::string>& args);

// Opens a URL with the system's default handler (browser, mail program, ...).
Result<void> open_url(const std::string& url);

// Shows a file in the system's file manager.
Result<void> reveal_in_folder(const std::filesystem::path& file);

// Replaces the running process with a fresh start of the same executable and
// the same arguments. Returns only on failure.
Result<void> restart_self();

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it.
Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace zandori::platform
