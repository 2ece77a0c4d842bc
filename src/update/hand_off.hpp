#pragma once
// Handing a verified package to the launcher's own setup program: written to
// a new private temporary folder, started without waiting once no program is
// being installed or uninstalled, then the launcher ends so that the setup
// program can replace it.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "update/package.hpp"
#include "update/settings.hpp"

namespace zandori::update {

// The process-facing steps of the hand-off; tests replace them to watch a
// hand-off without starting anything or ending the test process.
struct HandOffSteps {
    std::function<Result<void>(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::filesystem::path& working_dir)>
        start;
    std::function<std::vector<std::string>()> launcher_arguments;
    std::function<void(int code)> end_process;
};

HandOffSteps real_hand_off_steps();

// The setup program written to `file` and its arguments: the mode switches,
// "/UPDATE", "/ARGS", then the launcher's own arguments.
struct SetupCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
};
SetupCommand setup_command(const std::filesystem::path& file, InstallMode mode,
                           const std::vector<std::string>& launcher_args);

// msiexec installing the package written to `file` (Windows Installer packages).
SetupCommand installer_command(const std::filesystem::path& file, InstallMode mode,
                               const std::vector<std::string>& launcher_args);

// What the hand-off does with the program downloads running: waits for
// them (refused when one is paused: nobody could resume it behind the update
// screen), or cancels them.
enum class RunningDownloads { wait, cancel };

// Refuses new program installs and uninstalls, then waits for those running
// before the setup program starts; install::stop_waiting_for_changes ends
// that wait and the hand-off with it. On success this does not return with
// the real steps: the process has ended.
Result<void> hand_off(const Package& package, InstallMode mode, const HandOffSteps& steps,
                      RunningDownloads downloads = RunningDownloads::wait);

}  // namespace zandori::update
