/*
 * Builds the texts that start the launcher at sign-in: a desktop entry for Linux and a quoted
 * command line for Windows, both carrying the same argument. The functions here write nothing;
 * only lasting_executable_path looks at the file system.
 */
#include "platform/autostart.hpp"

#include "base/config.hpp"

namespace zandori::platform {

// Works in two passes whose order matters: the argument is quoted first, then the result is
// escaped as a string value, so the backslashes added by the first pass are doubled by the second.
// For example, a$b becomes "a\$b" and then "a\\$b".
std::string desktop_entry_argument(std::string_view argument) {
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        switch (c) {
            case '\\':
                value += "\\\\";
                break;
            case '\n':
                value += "\\n";
                break;
            case '\t':
                value += "\\t";
                break;
            case '\r':
                value += "\\r";
                break;
            case '%':
                value += "%%";
                break;
            default:
                value += c;
        }
    }
    return value;
}

std::string autostart_entry(const std::filesystem::path& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           std::string(config::product_name) +
           "\n"
           "Exec=" +
           desktop_entry_argument(executable.string()) + " " + std::string(started_by_system_argument) +
           "\n"
           "Icon=zandori\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::filesystem::path lasting_executable_path(const std::filesystem::path& executable) {
    auto version_folder = executable.parent_path();
    if (version_folder.parent_path().filename() != "versions") return executable;
    auto current = version_folder.parent_path().parent_path() / "current";
    std::error_code ec;
    // Any error makes one of these calls answer false, so the given path is kept. Both sides of
    // equivalent are followed to the real folder, so a link left on another version does not
    // match.
    if (!std::filesystem::is_symlink(current, ec) || !std::filesystem::equivalent(current, version_folder, ec)) {
        return executable;
    }
    return current / executable.filename();
}

std::wstring run_key_command(const std::filesystem::path& executable) {
    return L"\"" + executable.wstring() + L"\" " +
           std::wstring(started_by_system_argument.begin(), started_by_system_argument.end());
}

}  // namespace zandori::platform
