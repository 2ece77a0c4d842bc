#pragma once
// A zip install is unpacked beside the program's install folder and switched
// in by renames, so that a crash, a damaged archive or a full disk leaves
// either the previous version or the new one, whole. The names beside the
// install folder start with a dot, which no slug does.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zandori::install {

struct SwitchFolders {
    std::filesystem::path install;  // tools/<slug>
    std::filesystem::path staged;   // tools/.<slug>.staged: the new version while it is unpacked and checked
    std::filesystem::path aside;    // tools/.<slug>.old: the previous version while the new one moves in
    std::filesystem::path intent;   // tools/.<slug>.switch: the version being switched in
    std::filesystem::path removal;  // tools/.<slug>.remove: the program is being uninstalled
};

SwitchFolders switch_folders(const std::filesystem::path& install_dir);

// Writes the intent, moves the previous version aside (an empty folder stands
// in when there was none) and the staged one into place. On failure the
// previous version is back in place and the staged folder is gone.
Result<void> switch_in(const SwitchFolders& folders, const std::string& version);

// Once the new version is recorded: removes the previous one. What cannot be
// removed now is removed by the next recovery.
void finish_switch(const SwitchFolders& folders);

// The new version could not be recorded: puts the previous one back.
Result<void> roll_back(const SwitchFolders& folders);

// Resolves what an interrupted install left: the staged folder is removed;
// a switch that reached the registry (its version recorded, the install
// folder in place) keeps the new version, any other puts the previous back.
Result<void> recover(const SwitchFolders& folders, const std::optional<std::string>& recorded_version);

// Recovers the one program about to be installed or uninstalled; an
// interrupted uninstall is finished, and a package an interrupted download
// left is removed.
Result<void> recover_slug(std::string_view slug);

// Recovers every program with leftovers under tools/, and removes every
// package interrupted downloads left; run at start, before any install. Failures are logged and retried before the
// program's next install.
void recover_interrupted_installs();

}  // namespace zandori::install
