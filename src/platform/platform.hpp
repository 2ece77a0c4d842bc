#pragma once
// The operating-system seam below the window: folders, processes, the system
// URL handler. Only platform_*.cpp include OS headers; everything above this
// header is shared between Linux and Windows.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "base/result.hpp"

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
// `code` is the system's own number: errno on Linux, GetLastError() on Windows.
std::string os_error_text(int code);

// The same for a failure reported by the C++ library (std::filesystem), whose
// codes may be errno values even on Windows.
std::string os_error_text(const std::error_code& error);

// The same for a failure of the C library, reported through errno.
std::string errno_text(int error);

// Creates `folder` and its missing parents, each new one private to the user
// (Linux: mode 0700). Folders that exist already keep their modes.
Result<void> create_private_folders(const std::filesystem::path& folder);

// Takes group and other access away from `root` and everything under it,
// except what lies inside the entries of `root` named in `keep` (installed
// programs keep the modes they came with); links are not followed. Answers how many entries it changed.
// Windows: the user's own application data folders are private already.
Result<std::size_t> make_private_tree(const std::filesystem::path& root, const std::vector<std::string>& keep);

// While one lives, what this process and the processes it starts create is
// private to the user (Linux: umask 077). The setting is process-wide, so it
// is kept only around starting the web view's own processes.
class PrivateFileCreation {
public:
    PrivateFileCreation();
    ~PrivateFileCreation();
    PrivateFileCreation(const PrivateFileCreation&) = delete;
    PrivateFileCreation& operator=(const PrivateFileCreation&) = delete;

private:
    unsigned previous_;
};

// Opens `path` for appending in binary mode, creating it private to the user (Windows: through its UTF-16
// name, so folders with any user name work). Null on failure, with errno set.
std::FILE* open_for_append(const std::filesystem::path& path);

// Starts `program` as an independent process that outlives the launcher and
// is never waited for: working directory `working_dir`, arguments `args`,
// environment and standard streams inherited.
Result<void> spawn_detached(const std::filesystem::path& program, const std::vector<std::string>& args,
                            const std::filesystem::path& working_dir);

// Runs `program` with `args` and waits for it without a time limit.
// Answers its exit code as the platform reports it.
Result<std::uint32_t> run_and_wait(const std::filesystem::path& program, const std::vector<std::string>& args);

// Runs a silent NSIS setup program that installs into `install_dir` and
// waits for it without a time limit. On Windows its command line is
// platform/windows_command_line.hpp's: the folder last and never quoted.
Result<std::uint32_t> run_setup_program(const std::filesystem::path& setup, const std::filesystem::path& install_dir);

// Runs the NSIS uninstaller that a setup program left in `install_dir`,
// silently and in place, and waits for it without a time limit.
Result<std::uint32_t> run_uninstaller(const std::filesystem::path& uninstaller,
                                      const std::filesystem::path& install_dir);

// Starts `program` the way the user's shell would ("open"; on Windows it may
// ask for elevation), without waiting. The arguments are joined by single
// spaces, each verbatim.
Result<void> shell_open(const std::filesystem::path& program, const std::vector<std::string>& args,
                        const std::filesystem::path& working_dir);

// The Windows folder (Windows: usually C:\Windows); "/" elsewhere.
std::filesystem::path system_root();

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
