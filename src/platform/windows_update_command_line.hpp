#pragma once
// Command lines with which the Windows backend starts the launcher's own
// setup program after a self-update. Portable so that they are tested on
// every platform.
#include <filesystem>
#include <string>
#include <vector>

namespace zandori::platform {

// The setup program's parameters: the switches, then "/UPDATE", "/ARGS" and
// the launcher's own arguments, each appended verbatim and separated by
// single spaces (the shell's "open" verb receives them as one string).
std::wstring update_setup_parameters(const std::vector<std::string>& mode_switches,
                                     const std::vector<std::string>& launcher_args);

struct MsiexecCommand {
    std::filesystem::path program;  // <system root>\System32\msiexec.exe
    std::wstring parameters;
};

// msiexec installing `package` with `ui_switch` ("/passive", "/quiet", "/qb+"),
// restarting only after asking, and starting the launcher again with its
// arguments. The package path is quoted when it needs to be.
MsiexecCommand update_msiexec_command(const std::filesystem::path& system_root, const std::filesystem::path& package,
                                      const std::string& ui_switch, const std::vector<std::string>& launcher_args);

// One argument quoted for the C run time's command-line parser: wrapped in
// quotes when it is empty or holds a space, tab or quote; quotes and the
// backslashes before them escaped.
std::wstring quote_windows_argument(const std::wstring& argument);

}  // namespace zandori::platform
