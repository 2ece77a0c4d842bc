#pragma once
// Setup programs that follow the NSIS conventions: "/S" silent, "/D=" target.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "install/package.hpp"

namespace zandori::install {

// The name of the temporary file that holds the setup program while it runs.
std::string setup_file_name(const std::string& slug, const std::string& version);

// "exit code: " and the code, in hexadecimal with "0x" when its top bit is
// set (Windows exception codes read that way), else in decimal.
std::string exit_status_text(std::uint32_t code);

// Runs the package as a silent setup into `dir`, from a file named
// `file_name` in a private temporary folder. The executable it must leave
// there decides success, even against the setup program's exit code.
Result<void> install_with_setup(const Package& package, const std::string& file_name, const std::filesystem::path& dir,
                                const std::string& executable);

}  // namespace zandori::install
