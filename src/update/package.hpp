#pragma once
// What a downloaded update package is, told by its first bytes.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zandori::update {

enum class PackageForm {
    setup_program,      // Windows: "MZ"; Linux: an ELF executable or a "#!" script
    installer_package,  // Windows Installer (MSI)
};

struct Package {
    PackageForm form;
    std::string bytes;
    std::string file_name;  // the name it is written under before it is started
};

// `target_os` is "windows" or "linux". A zip archive is opened and the first
// setup program (or, on Windows, installer package) inside it taken.
Result<Package> identify_package(std::string bytes, std::string_view target_os);

}  // namespace zandori::update
