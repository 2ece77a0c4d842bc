/*
 * Installs a zip package by unpacking it into a staging folder, checking it there and only then
 * exchanging it with the installed version. The order in install_from_zip is stage, check, switch,
 * record, finish, and each failure undoes just what came before it.
 */
#include "install/zip_route.hpp"

#include <system_error>

#include "install/staged_switch.hpp"
#include "logging/log.hpp"
#include "platform/folder_ops.hpp"
#include "platform/platform.hpp"
#include "zip/entry_path.hpp"
#include "zip/extract.hpp"

namespace zandori::install {
namespace {

namespace fs = std::filesystem;

// Archives written on Windows carry no Unix mode, so nothing in them is
// marked runnable; the entrypoint is meant to be. An archive that does carry
// a mode keeps it.
Result<void> make_entrypoint_runnable(const zip::Archive& archive, const fs::path& relative, const fs::path& file) {
    // When several entries share the path, the last one decides.
    const zip::Entry* last = nullptr;
    for (const zip::Entry& entry : archive.entries()) {
        auto path = zip::entry_path(entry.name);
        if (path && !path->directory && path->relative == relative) last = &entry;
    }
    // There may be no matching entry although the path exists, for instance when it is a
    // directory, which is passed over above.
    if (!last || last->unix_mode) return {};
    return platform::mark_executable(file);
}

Result<void> stage(const Package& package, const fs::path& staged, const std::string& entrypoint) {
    std::error_code ec;
    // Clears what an earlier attempt left, so that its files cannot mix with the new version's.
    fs::remove_all(staged, ec);
    if (ec) return fail(platform::os_error_text(ec));
    fs::create_directories(staged, ec);
    if (ec) return fail(platform::os_error_text(ec));

    auto archive = package.file() ? zip::Archive::open_file(*package.file()) : zip::Archive::open(*package.bytes());
    if (!archive) return fail("could not open zip: " + archive.error());
    if (auto done = zip::extract_all(*archive, staged); !done) return fail("could not extract zip: " + done.error());

    // Checked as relative and inside before anything was fetched.
    fs::path relative = zip::entry_path(entrypoint)->relative;
    fs::path executable = staged / relative;
    if (!fs::exists(executable, ec)) return fail("zip extracted but entrypoint \"" + entrypoint + "\" is missing");
    return make_entrypoint_runnable(*archive, relative, executable);
}

}  // namespace

Result<void> install_from_zip(const Package& package, const fs::path& dir, const std::string& entrypoint,
                              const std::string& version, const std::function<Result<void>()>& check_package,
                              const std::function<Result<void>()>& record) {
    auto folders = switch_folders(dir);
    auto staged = stage(package, folders.staged, entrypoint);
    // Runs even after a failed unpack, because its result decides which error is returned. The
    // installed version has not been touched yet.
    auto checked = check_package();
    if (!checked || !staged) {
        std::error_code ignored;
        fs::remove_all(folders.staged, ignored);
        return checked ? staged : checked;
    }
    // Needs no cleanup here: on failure switch_in has already restored the old folder and removed
    // the staged one.
    if (auto switched = switch_in(folders, version); !switched) return switched;
    // The recording error is what the caller gets, even if the rollback fails too; that second
    // error is only logged.
    if (auto recorded = record(); !recorded) {
        if (auto back = roll_back(folders); !back) {
            logging::warn("zandori::install",
                          "could not put the previous version of " + dir.string() + " back: " + back.error());
        }
        return recorded;
    }
    // Deletes the previous version, so it must stay after a successful record; from here on there
    // is nothing to roll back to.
    finish_switch(folders);
    return {};
}

}  // namespace zandori::install
