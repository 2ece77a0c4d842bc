#include "platform/windows_update_command_line.hpp"

namespace zandori::platform {

namespace {

// Arguments are UTF-8 whatever the system's code page; a path made from
// char8_t says so, where one made from char would read them in the ANSI
// code page on Windows.
std::wstring widen(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).wstring();
}

std::wstring joined(const std::vector<std::string>& parts) {
    std::wstring out;
    for (const auto& part : parts) {
        if (!out.empty()) out += L' ';
        out += widen(part);
    }
    return out;
}

}  // namespace

std::wstring update_setup_parameters(const std::vector<std::string>& mode_switches,
                                     const std::vector<std::string>& launcher_args) {
    std::vector<std::string> all = mode_switches;
    all.push_back("/UPDATE");
    all.push_back("/ARGS");
    all.insert(all.end(), launcher_args.begin(), launcher_args.end());
    return joined(all);
}

MsiexecCommand update_msiexec_command(const std::filesystem::path& system_root, const std::filesystem::path& package,
                                      const std::string& ui_switch, const std::vector<std::string>& launcher_args) {
    MsiexecCommand command;
    command.program = system_root / "System32" / "msiexec.exe";
    command.parameters = L"/i " + quote_windows_argument(package.wstring()) + L" " + widen(ui_switch) +
                         L" /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"" + joined(launcher_args) + L"\"";
    return command;
}

std::wstring quote_windows_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count double only before a quote (a literal one, or the closing one).
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

}  // namespace zandori::platform
