/*
 * Joins a quoted program path, fixed switches and the raw folder. The quoted path needs no
 * escaping, since a Windows path cannot contain a quote character.
 */
#include "platform/windows_command_line.hpp"

namespace zandori::platform {

std::wstring setup_command_line(const std::filesystem::path& setup, const std::filesystem::path& install_dir) {
    return L"\"" + setup.wstring() + L"\" /S /NS /D=" + install_dir.wstring();
}

std::wstring uninstaller_command_line(const std::filesystem::path& uninstaller,
                                      const std::filesystem::path& install_dir) {
    return L"\"" + uninstaller.wstring() + L"\" /S _?=" + install_dir.wstring();
}

}  // namespace zandori::platform
