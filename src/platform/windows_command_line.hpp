#pragma once
// The command line of a silent NSIS setup program as Windows receives it.
#include <filesystem>
#include <string>

namespace zandori::platform {

// "\"<setup>\" /S /NS /D=<dir>": NSIS takes everything after "/D=" to the end
// of the line as the folder and ignores a quoted one, so the folder stays
// unquoted (spaces included) and nothing may follow it.
std::wstring setup_command_line(const std::filesystem::path& setup, const std::filesystem::path& install_dir);

}  // namespace zandori::platform
