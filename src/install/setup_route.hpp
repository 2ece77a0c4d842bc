#pragma once
// Setup programs that follow the NSIS conventions: "/S" silent, "/D=" target.
#include <cstdint>
#include <filesystem>
#include <string>

#include "install/download.hpp"

namespace zandori::install {

// The temporary file that holds the setup program while it runs.
std::filesystem::path setup_file(const std::string& slug, const std::string& version);

// "exit code: " and the code, in hexadecimal with "0x" when its top bit is
// set (Windows exception codes read that way), else in decimal.
std::string exit_status_text(std::uint32_t code);

// Runs the package as a silent setup into `dir`. The executable it must leave
// there decides success, even against the setup program's exit code.
Result<void> install_with_setup(const Package& package, const std::filesystem::path& file,
                                const std::filesystem::path& dir, const std::string& executable);

}  // namespace zandori::install
