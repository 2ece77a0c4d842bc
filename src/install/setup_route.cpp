#include "install/setup_route.hpp"

#include <cstdio>
#include <optional>
#include <system_error>

#include "platform/platform.hpp"
#include "platform/private_temp_folder.hpp"

namespace zandori::install {
namespace fs = std::filesystem;

std::string setup_file_name(const std::string& slug, const std::string& version) {
    return "zandori-" + slug + "-" + version + "-setup.exe";
}

std::string exit_status_text(std::uint32_t code) {
    if ((code & 0x80000000u) == 0) return "exit code: " + std::to_string(code);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", code);
    return std::string("exit code: ") + hex;
}

namespace {

Result<void> write_setup(const Package& package, const platform::PrivateTempFolder& folder,
                         const std::string& file_name) {
    auto out = folder.create_file(file_name, true);
    if (!out) return Error{out.error()};
    if (auto written = out->write(package); !written) return written;
    return out->close();
}

}  // namespace

Result<void> install_with_setup(const Package& package, const std::string& file_name, const fs::path& dir,
                                const std::string& executable) {
    auto folder = platform::PrivateTempFolder::create("zandori-setup-");
    if (!folder) return Error{folder.error()};
    const fs::path file = folder->path() / file_name;
    if (auto written = write_setup(package, *folder, file_name); !written) return written;

    std::optional<std::string> failure;
    auto ran = platform::run_setup_program(file, dir);
    if (!ran) {
        failure = "could not run installer: " + ran.error();
    } else if (*ran != 0) {
        failure = "installer exited with status " + exit_status_text(*ran);
    }
    std::error_code ignored;
    fs::remove(file, ignored);

    std::error_code ec;
    if (fs::exists(dir / executable, ec)) return {};
    return fail(failure.value_or("installer finished but the tool executable is missing"));
}

}  // namespace zandori::install
