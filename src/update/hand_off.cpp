#include "update/hand_off.hpp"

#include <system_error>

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

Result<void> hand_off(const Package& package, InstallMode mode, const HandOffSteps& steps) {
    auto file = write_package(package);
    if (!file) return Error{file.error()};
    // Installer packages are identified only for the Windows target.
    auto command = package.form == PackageForm::installer_package
                       ? installer_command(*file, mode, steps.launcher_arguments())
                       : setup_command(*file, mode, steps.launcher_arguments());
    // Ending the process cuts short whatever installs or uninstalls a program:
    // those running finish first, and none starts from here on.
    logging::info(log_target, "waiting for the program installs and uninstalls running now");
    install::hold_changes_for_update();
    logging::info(log_target, "starting the setup program " + command.program.string());
    if (auto started = steps.start(command.program, command.args, file->parent_path()); !started) {
        install::allow_changes_again();
        logging::error(log_target, "failed to start the setup program: " + started.error());
        std::error_code ignored;
        fs::remove_all(file->parent_path(), ignored);
        return fail("failed to start the setup program: " + started.error());
    }
    logging::info(log_target, "setup program started; the launcher ends now");
    steps.end_process(0);
    // Reached only when the steps leave the process running.
    install::allow_changes_again();
    return {};
}

}  // namespace zandori::update
