/*
 * Installs a package by writing it to a private temporary file, running that file as a setup
 * program and then looking for the expected executable. A failure to write ends the install before
 * anything runs. A failure to run or a nonzero exit status is only remembered, and becomes the
 * error text if the executable is missing afterwards.
 */
#include "install/setup_route.hpp"

#include <cstdio>
#include <fstream>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "platform/platform.hpp"
#include "platform/private_temp_folder.hpp"

namespace zandori::install {
namespace fs = std::filesystem;

std::string setup_file_name(const std::string& slug, const std::string& version) {
    return "zandori-" + slug + "-" + version + "-setup.exe";
}

std::string exit_status_text(std::uint32_t code) {
    // With the top bit clear, 3 gives "exit code: 3"; with it set, 0xC0000005 gives "exit code:
    // 0xc0000005".
    if ((code & 0x80000000u) == 0) return "exit code: " + std::to_string(code);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", code);
    return std::string("exit code: ") + hex;
}

namespace {

// A package on disk is copied a piece at a time, so memory stays bounded.
Result<void> copy_file_into(const fs::path& from, platform::OutputFile& out) {
    std::ifstream in(from, std::ios::binary);
    if (!in) return fail("could not read the downloaded package " + from.string());
    std::vector<unsigned char> piece(1 << 20);
    while (in) {
        in.read(reinterpret_cast<char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
        // A short last read sets the stream's end and fail flags, so the count, not the stream
        // state, says what there is to write.
        auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        if (auto written = out.write(std::span(piece.data(), got)); !written) return written;
    }
    // A plain end of file also sets the fail flag; bad is what tells a read error from it.
    if (in.bad()) return fail("could not read the downloaded package " + from.string());
    return {};
}

Result<void> write_setup(const Package& package, const platform::PrivateTempFolder& folder,
                         const std::string& file_name) {
    auto out = folder.create_file(file_name, true);
    if (!out) return Error{out.error()};
    auto written = package.file() ? copy_file_into(*package.file(), *out) : out->write(*package.bytes());
    if (!written) return written;
    // An error that shows up only at close still stops the setup from being run.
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
    // The fallback text is for a setup program that ran and exited with 0 yet left no executable.
    return fail(failure.value_or("installer finished but the tool executable is missing"));
}

}  // namespace zandori::install
