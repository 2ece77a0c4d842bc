#pragma once
// The command lines of a silent NSIS setup program and uninstaller as Windows receives them.
#include <filesystem>
#include <string>

namespace zandori::platform {

// "\"<setup>\" /S /NS /D=<dir>": NSIS takes everything after "/D=" to the end
// of the line as the folder and ignores a quoted one, so the folder stays
// unquoted (spaces included) and nothing may follow it.
std::wstring setup_command_line(const std::filesystem::path& setup, const std::filesystem::path& install_dir);

// "\"<uninstaller>\" /S _?=<dir>": "_?=" keeps the uninstaller running in
// place, so that waiting for it waits for the removal (without it the
// uninstaller copies itself away and exits at once). Like "/D=", the folder
// is the rest of the line and stays unquoted.
std::wstring uninstaller_command_line(const std::filesystem::path& uninstaller,
                                      const std::filesystem::path& install_dir);

}  // namespace zandori::platform
