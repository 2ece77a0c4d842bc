/*
 * Swaps a newly prepared version of a program for the installed one so that an interrupted swap
 * can be resolved later. switch_in notes the new version in an intent file, moves the installed
 * folder aside and moves the staged one into its place. finish_switch then drops the previous
 * version, or roll_back restores it. Recovery works from what is left on disk: with an intent and
 * a folder aside, the recorded version decides which of the two versions stays.
 */
#include "install/staged_switch.hpp"

#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <system_error>

#include "install/package.hpp"
#include "install/uninstall.hpp"
#include "logging/log.hpp"
#include "platform/folder_ops.hpp"
#include "platform/output_file.hpp"
#include "platform/platform.hpp"
#include "registry/registry.hpp"

namespace zandori::install {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view log_target = "zandori::install";
constexpr std::string_view staged_suffix = ".staged";
constexpr std::string_view aside_suffix = ".old";
constexpr std::string_view intent_suffix = ".switch";
constexpr std::string_view removal_suffix = ".remove";

Result<void> remove_tree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (ec) return fail(platform::os_error_text(ec));
    return {};
}

bool present(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

Result<void> write_intent(const fs::path& path, const std::string& version) {
    auto file = platform::OutputFile::create(path, false);
    if (!file) return Error{file.error()};
    auto written = file->write(std::span(reinterpret_cast<const unsigned char*>(version.data()), version.size()));
    // Closed even after a failed write, whose error then takes precedence.
    auto closed = file->close();
    return written ? closed : written;
}

std::optional<std::string> read_intent(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void remove_intent(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

std::optional<std::string> recorded_version(std::string_view slug) {
    auto records = registry::load_registry();
    auto record = records.find(slug);
    if (record == records.end()) return std::nullopt;
    return record->second.version;
}

// The slug whose install left `name` under tools/, if it is such a leftover.
std::optional<std::string> slug_of_leftover(const std::string& name) {
    if (name.empty() || name.front() != '.') return std::nullopt;
    for (std::string_view suffix : {staged_suffix, aside_suffix, intent_suffix, removal_suffix}) {
        // ".foo.staged" is 11 characters: less the dot and the 7-character suffix, "foo" remains.
        // A bare ".staged" fails the size test, as its slug would be empty.
        if (name.size() > suffix.size() + 1 && name.ends_with(suffix)) {
            std::string slug = name.substr(1, name.size() - 1 - suffix.size());
            if (registry::is_safe_slug(slug)) return slug;
        }
    }
    return std::nullopt;
}

}  // namespace

SwitchFolders switch_folders(const fs::path& install_dir) {
    // "tools/foo" gets "tools/.foo.staged", "tools/.foo.old" and so on. slug_of_leftover undoes
    // these names, so a new suffix belongs in its list too.
    const fs::path tools = install_dir.parent_path();
    const std::string slug = install_dir.filename().string();
    auto beside = [&](std::string_view suffix) { return tools / ("." + slug + std::string(suffix)); };
    return {install_dir, beside(staged_suffix), beside(aside_suffix), beside(intent_suffix), beside(removal_suffix)};
}

Result<void> switch_in(const SwitchFolders& folders, const std::string& version) {
    auto give_up = [&](const std::string& error) -> Result<void> {
        remove_intent(folders.intent);
        std::error_code ignored;
        fs::remove_all(folders.staged, ignored);
        return fail(error);
    };
    if (auto written = write_intent(folders.intent, version); !written) return give_up(written.error());
    std::error_code ec;
    // A first install gets an empty folder aside, so the later steps find one in both cases.
    if (present(folders.install)) {
        if (auto moved = platform::move_folder(folders.install, folders.aside); !moved) return give_up(moved.error());
    } else if (fs::create_directory(folders.aside, ec); ec) {
        return give_up(platform::os_error_text(ec));
    }
    if (auto moved = platform::move_folder(folders.staged, folders.install); !moved) {
        if (auto back = platform::move_folder(folders.aside, folders.install); !back) {
            // Both names stay as they are; the next recovery puts the previous version back.
            return moved;
        }
        return give_up(moved.error());
    }
    return {};
}

void finish_switch(const SwitchFolders& folders) {
    if (auto removed = remove_tree(folders.aside); !removed) {
        logging::warn(log_target,
                      "could not remove the previous version at " + folders.aside.string() + ": " + removed.error());
        // The intent stays with the folder, so the next recovery can compare versions and try the
        // removal again.
        return;
    }
    remove_intent(folders.intent);
}

Result<void> roll_back(const SwitchFolders& folders) {
    // Clears the place the previous version returns to. If the run stops before the move, recovery
    // finds a folder aside and no install, and rolls back again; that is why the intent goes last.
    if (auto removed = remove_tree(folders.install); !removed) return removed;
    if (auto moved = platform::move_folder(folders.aside, folders.install); !moved) return moved;
    remove_intent(folders.intent);
    return {};
}

Result<void> recover(const SwitchFolders& folders, const std::optional<std::string>& recorded) {
    // Whatever still has the staged name was not moved into place, so it is dropped in every case.
    if (auto removed = remove_tree(folders.staged); !removed) return removed;
    if (!present(folders.intent)) {
        // Only a hand-made state gets here: keep whichever version is in place.
        if (!present(folders.aside)) return {};
        if (present(folders.install)) return remove_tree(folders.aside);
        return platform::move_folder(folders.aside, folders.install);
    }
    // The intent is written before anything is moved aside, so with a folder
    // aside it is whole.
    if (present(folders.aside)) {
        auto version = read_intent(folders.intent);
        // An intent of "1.3" with "1.3" recorded keeps the new version. With "1.2" or no record,
        // or with no folder in place, the one aside is moved back.
        bool recorded_switch = version && recorded == version && present(folders.install);
        if (recorded_switch) {
            if (auto removed = remove_tree(folders.aside); !removed) return removed;
        } else if (auto back = roll_back(folders); !back) {
            return back;
        }
    }
    // Also reached with nothing aside, when no move had begun or the previous version was already
    // moved back or removed; the folder in place then stays as it is.
    remove_intent(folders.intent);
    return {};
}

Result<void> recover_slug(std::string_view slug) {
    auto dir = registry::install_dir(slug);
    if (!dir) return Error{dir.error()};
    remove_spooled_packages(slug);
    auto folders = switch_folders(*dir);
    // Looked at before the switch leftovers: an uninstall that had begun is finished rather than
    // an install resolved.
    if (present(folders.removal)) {
        logging::info(log_target, "finishing an interrupted uninstall of \"" + std::string(slug) + "\"");
        return finish_removal(slug, folders);
    }
    // With nothing left over, the work ends here, before the records are loaded.
    if (!present(folders.staged) && !present(folders.aside) && !present(folders.intent)) return {};
    logging::info(log_target, "resolving an interrupted install of \"" + std::string(slug) + "\"");
    return recover(folders, recorded_version(slug));
}

void recover_interrupted_installs() {
    remove_spooled_packages();
    auto tools = registry::tools_dir();
    if (!tools) return;
    std::error_code ec;
    // Slugs are gathered before any recovery, which renames and removes entries of this very
    // folder. The set joins several leftovers of one program into one recovery.
    std::set<std::string> slugs;
    for (fs::directory_iterator it(*tools, ec), end; !ec && it != end; it.increment(ec)) {
        if (auto slug = slug_of_leftover(it->path().filename().string())) slugs.insert(*slug);
    }
    for (const auto& slug : slugs) {
        // One failure is logged and does not keep the other programs from being resolved.
        if (auto recovered = recover_slug(slug); !recovered) {
            logging::warn(log_target,
                          "could not resolve the interrupted install of \"" + slug + "\": " + recovered.error());
        }
    }
}

}  // namespace zandori::install
