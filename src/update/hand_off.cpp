#include "update/hand_off.hpp"

#include <optional>
#include <system_error>

#include "install/download_control.hpp"
#include "install/program_claims.hpp"
#include "logging/log.hpp"
#include "platform/output_file.hpp"
#include "platform/platform.hpp"
#include "platform/self_process.hpp"
#include "platform/windows_update_command_line.hpp"
#include "update/install_mode.hpp"

namespace zandori::update {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "zandori::update";

Result<void> write_new_file(const fs::path& file, const std::string& bytes) {
    // The folder is new and the user's alone: anything already at the name,
    // a link above all, was planted there.
    auto out = platform::OutputFile::create(file, true, platform::OutputFile::Existing::refuse);
    if (!out) return Error{out.error()};
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (auto written = out->write({data, bytes.size()}); !written) return written;
    if (auto closed = out->close(); !closed) return closed;
    return platform::make_owner_executable(file);
}

Result<fs::path> write_package(const Package& package) {
    auto dir = platform::create_private_temp_dir("zandori-update-");
    if (!dir) return fail("failed to create the update folder: " + dir.error());
    fs::path file = *dir / package.file_name;
    if (auto written = write_new_file(file, package.bytes); !written) {
        std::error_code ignored;
        fs::remove_all(*dir, ignored);
        return fail("failed to write the update package: " + written.error());
    }
    return file;
}

}  // namespace

HandOffSteps real_hand_off_steps() {
    return HandOffSteps{platform::shell_open, platform::own_arguments, platform::exit_process};
}

SetupCommand setup_command(const fs::path& file, InstallMode mode, const std::vector<std::string>& launcher_args) {
    std::vector<std::string> args = setup_mode_switches(mode);
    args.push_back("/UPDATE");
    args.push_back("/ARGS");
    args.insert(args.end(), launcher_args.begin(), launcher_args.end());
    return {file, std::move(args)};
}

SetupCommand installer_command(const fs::path& file, InstallMode mode, const std::vector<std::string>& launcher_args) {
    auto msiexec =
        platform::update_msiexec_command(platform::system_root(), file, msiexec_ui_switch(mode), launcher_args);
    // The parameters are already one command line; the shell gets them as they are.
    auto parameters = fs::path(msiexec.parameters).u8string();
    return {msiexec.program, {std::string(parameters.begin(), parameters.end())}};
}

namespace {

// Program changes first, so that no change can start between the two holds.
std::vector<install::RunningDownload> hold_changes_and_downloads(install::UpdateHold hold) {
    install::hold_changes_for_update();
    return install::hold_downloads_for_update(hold);
}

// Holds program changes and their downloads for the update until it ends;
// undone unless the process ended.
class ChangesHeld {
public:
    explicit ChangesHeld(install::UpdateHold hold) : downloads_(hold_changes_and_downloads(hold)) {}
    ChangesHeld(const ChangesHeld&) = delete;
    ChangesHeld& operator=(const ChangesHeld&) = delete;
    ~ChangesHeld() {
        install::release_downloads_from_update();
        install::allow_changes_again();
    }

    const std::vector<install::RunningDownload>& downloads() const { return downloads_; }

private:
    std::vector<install::RunningDownload> downloads_;
};

std::optional<std::string> first_paused(const std::vector<install::RunningDownload>& downloads) {
    for (const auto& download : downloads) {
        if (download.state == install::DownloadControl::State::paused) return download.slug;
    }
    return std::nullopt;
}

Result<void> start_setup(const SetupCommand& command, const fs::path& folder, const HandOffSteps& steps) {
    logging::info(log_target, "starting the setup program " + command.program.string());
    if (auto started = steps.start(command.program, command.args, folder); !started) {
        logging::error(log_target, "failed to start the setup program: " + started.error());
        return fail("failed to start the setup program: " + started.error());
    }
    logging::info(log_target, "setup program started; the launcher ends now");
    steps.end_process(0);
    return {};
}

// Starts the setup program written to `file` once no program change runs.
Result<void> hand_off_written(const fs::path& file, PackageForm form, InstallMode mode, const HandOffSteps& steps,
                              RunningDownloads downloads) {
    // Installer packages are identified only for the Windows target.
    auto command = form == PackageForm::installer_package
                       ? installer_command(file, mode, steps.launcher_arguments())
                       : setup_command(file, mode, steps.launcher_arguments());
    // Ending the process cuts short whatever installs or uninstalls a
    // program: none starts from here on, and those running end first.
    ChangesHeld held(downloads == RunningDownloads::cancel ? install::UpdateHold::cancel_all
                                                            : install::UpdateHold::refuse_pauses);
    if (downloads == RunningDownloads::wait) {
        if (auto paused = first_paused(held.downloads())) {
            return fail("the download of \"" + *paused +
                        "\" is paused; the update does not wait for it: cancel it or resume it first");
        }
    }
    logging::info(log_target, "waiting for the program installs and uninstalls running now");
    if (auto ended = install::wait_for_changes_to_end(); !ended) {
        logging::warn(log_target, ended.error());
        return ended;
    }
    return start_setup(command, file.parent_path(), steps);
}

}  // namespace

Result<void> hand_off(const Package& package, InstallMode mode, const HandOffSteps& steps,
                      RunningDownloads downloads) {
    auto file = write_package(package);
    if (!file) return Error{file.error()};
    auto handed = hand_off_written(*file, package.form, mode, steps, downloads);
    // The setup program did not start: its folder goes.
    if (!handed) {
        std::error_code ignored;
        fs::remove_all(file->parent_path(), ignored);
    }
    return handed;
}

}  // namespace zandori::update
