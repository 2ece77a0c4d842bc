#include "install/zip_route.hpp"

#include <system_error>

#include "platform/platform.hpp"
#include "zip/entry_path.hpp"
#include "zip/extract.hpp"

namespace zandori::install {
namespace fs = std::filesystem;

Result<void> install_from_zip(const Package& package, const fs::path& dir, const std::string& entrypoint) {
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (ec) return fail(platform::os_error_text(ec));
    fs::create_directories(dir, ec);
    if (ec) return fail(platform::os_error_text(ec));

    auto archive = zip::Archive::open(package);
    if (!archive) return fail("could not open zip: " + archive.error());
    if (auto done = zip::extract_all(*archive, dir); !done) return fail("could not extract zip: " + done.error());

    // Checked as relative and inside before anything was fetched.
    fs::path executable = dir / zip::entry_path(entrypoint)->relative;
    if (!fs::exists(executable, ec)) return fail("zip extracted but entrypoint \"" + entrypoint + "\" is missing");
    return {};
}

}  // namespace zandori::install
