/*
 * Removes an installed program so that an interruption at any step can be carried on from. The
 * removal intent is written first, then the folder is renamed aside, the registry record erased,
 * the files deleted and the intent dropped last. A failure before the rename leaves the record in
 * place. finish_removal holds the steps that can be repeated, while uninstall decides whether they
 * may start. uninstall_tool wraps both in the program's claim, logs the outcome and clears the
 * shortcut.
 */
#include "install/uninstall.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "install/desktop_shortcuts.hpp"
#include "install/program_claims.hpp"
#include "install/setup_route.hpp"
#include "logging/log.hpp"
#include "platform/folder_ops.hpp"
#include "platform/platform.hpp"
#include "registry/registry.hpp"

namespace zandori::install {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view log_target = "zandori::install";

bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// A missing path succeeds, because remove_all reports no error for it; finish_removal relies on
// this when it repeats finished steps.
Result<void> remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return fail(platform::os_error_text(ec));
    return {};
}

// Durable before the folder moves: recovery after a power cut trusts it.
Result<void> write_removal_intent(const fs::path& path) { return registry::write_atomically(path, ""); }

// NSIS names it one way or the other; on Windows both find the same file.
std::optional<fs::path> nsis_uninstaller(const fs::path& dir) {
    for (const char* name : {"uninstall.exe", "Uninstall.exe"}) {
        std::error_code ec;
        if (fs::is_regular_file(dir / name, ec)) return dir / name;
    }
    return std::nullopt;
}

// A folder without an uninstaller is a success, since deleting the folder does the rest. Failing
// to start and ending with a nonzero status are separate errors, and both stop the uninstall
// before the intent exists.
Result<void> run_nsis_uninstaller(const fs::path& dir) {
    auto uninstaller = nsis_uninstaller(dir);
    if (!uninstaller) return {};
    logging::info(log_target, "running the uninstaller " + uninstaller->string());
    auto ran = platform::run_uninstaller(*uninstaller, dir);
    if (!ran) return fail("could not run uninstaller: " + ran.error());
    if (*ran != 0) return fail("uninstaller exited with status " + exit_status_text(*ran));
    return {};
}

Result<void> uninstall(std::string_view slug, const std::vector<std::string>& running) {
    const std::string name(slug);
    auto dir = registry::install_dir(slug);
    if (!dir) return Error{dir.error()};
    if (std::find(running.begin(), running.end(), name) != running.end()) {
        return fail("\"" + name + "\" is running: close it before uninstalling it.");
    }
    // Must come before the registry is read, as recovery can change both record and folder. If it
    // finishes an earlier uninstall here, the check below answers that the program is not
    // installed.
    if (auto recovered = recover_slug(slug); !recovered) return recovered;

    auto records = registry::load_registry();
    auto record = records.find(slug);
    if (record == records.end() && !present(*dir)) return fail("\"" + name + "\" is not installed.");

    // A folder without a record counts as a zip install: it is deleted and no uninstaller is run.
    const bool setup_route = record != records.end() && record->second.archive_type != "zip";
    if (setup_route) {
        if (auto uninstalled = run_nsis_uninstaller(*dir); !uninstalled) return uninstalled;
    }

    auto folders = switch_folders(*dir);
    if (auto written = write_removal_intent(folders.removal); !written) return written;
    // The uninstaller may have removed the folder itself; then only the record and the intent
    // remain to be cleared.
    if (present(folders.install)) {
        // Windows refuses while a file inside is open: the program stays whole and recorded.
        if (auto moved = platform::move_folder(folders.install, folders.aside); !moved) {
            std::error_code ignored;
            // Withdraws the intent, or the next recovery would finish an uninstall that was just
            // reported as failed.
            fs::remove(folders.removal, ignored);
            return fail("could not uninstall \"" + name + "\": " + moved.error());
        }
    }
    return finish_removal(slug, folders);
}

}  // namespace

Result<void> finish_removal(std::string_view slug, const SwitchFolders& folders) {
    if (present(folders.install)) {
        // An older aside folder has to go first so that the install folder can take its name.
        if (present(folders.aside)) {
            if (auto removed = remove_tree(folders.aside); !removed) return removed;
        }
        if (auto moved = platform::move_folder(folders.install, folders.aside); !moved) return moved;
    }
    // Erasing only what is found lets a repeated run pass. On failure the intent stays, so
    // recovery can resume from here.
    auto forgotten = registry::update_registry([&](registry::Registry& records) {
        if (auto it = records.find(slug); it != records.end()) records.erase(it);
    });
    if (!forgotten) return forgotten;
    if (auto removed = remove_tree(folders.aside); !removed) {
        // Out of sight and unrecorded already; the next recovery tries again.
        logging::warn(log_target, "could not remove " + folders.aside.string() + ": " + removed.error());
        return {};
    }
    std::error_code ignored;
    fs::remove(folders.removal, ignored);
    return {};
}

Result<void> uninstall_tool(std::string_view slug, const std::vector<std::string>& running) {
    logging::info(log_target, "uninstalling \"" + std::string(slug) + "\"");
    auto outcome = uninstall_under_claim(slug, [&] { return uninstall(slug, running); });
    if (outcome) {
        logging::info(log_target, "uninstalled \"" + std::string(slug) + "\"");
        // The program is gone either way; a shortcut left behind would only start nothing.
        if (auto removed = remove_desktop_shortcut(slug); !removed) logging::warn(log_target, removed.error());
    } else {
        logging::warn(log_target, "uninstall of \"" + std::string(slug) + "\" failed: " + outcome.error());
    }
    return outcome;
}

}  // namespace zandori::install
