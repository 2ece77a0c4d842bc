#include "update/hand_off.hpp"

#include <fstream>

#include "logging/log.hpp"
#include "platform/platform.hpp"
#include "platform/self_process.hpp"
#include "platform/windows_update_command_line.hpp"
#include "update/install_mode.hpp"

namespace zandori::update {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_target = "zandori::update";

Result<fs::path> write_package(const Package& package) {
    auto dir = platform::create_private_temp_dir("zandori-update-");
    if (!dir) return fail("failed to create the update folder: " + dir.error());
    fs::path file = *dir / package.file_name;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(package.bytes.data(), static_cast<std::streamsize>(package.bytes.size()));
        out.close();
        if (!out) return fail("failed to write the update package: " + file.string());
    }
    if (auto executable = platform::make_owner_executable(file); !executable) {
        return fail("failed to write the update package: " + executable.error());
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
    auto msiexec = platform::update_msiexec_command(platform::system_root(), file, msiexec_ui_switch(mode), launcher_args);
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
    logging::info(log_target, "starting the setup program " + command.program.string());
    if (auto started = steps.start(command.program, command.args, file->parent_path()); !started) {
        logging::error(log_target, "failed to start the setup program: " + started.error());
        return fail("failed to start the setup program: " + started.error());
    }
    logging::info(log_target, "setup program started; the launcher ends now");
    steps.end_process(0);
    return {};
}

}  // namespace zandori::update
