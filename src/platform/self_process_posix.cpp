#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "platform/platform.hpp"
#include "platform/private_temp_folder.hpp"
#include "platform/self_process.hpp"

namespace zandori::platform {
namespace fs = std::filesystem;

std::vector<std::string> own_arguments() {
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> parts;
    for (std::string part; std::getline(cmdline, part, '\0');) parts.push_back(part);
    if (!parts.empty()) parts.erase(parts.begin());
    return parts;
}

Result<fs::path> create_private_temp_dir(std::string_view prefix) {
    // mkdtemp creates the folder with mode 0700.
    std::string pattern = (temp_dir() / (std::string(prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data())) return fail(os_error_text(errno));
    return fs::path(pattern);
}

// Other users share /tmp: a file at a name they can guess could be read,
// or swapped for their own program between writing and running it.
Result<PrivateTempFolder> PrivateTempFolder::create(std::string_view prefix) {
    auto dir = create_private_temp_dir(prefix);
    if (!dir) return Error{dir.error()};
    return PrivateTempFolder(std::move(*dir), true);
}

Result<void> make_owner_executable(const fs::path& file) {
    if (chmod(file.c_str(), S_IRWXU) != 0) return fail(os_error_text(errno));
    return {};
}

void exit_process(int code) {
    std::fflush(nullptr);
    _exit(code);
}

}  // namespace zandori::platform
