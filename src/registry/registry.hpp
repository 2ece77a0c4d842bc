#pragma once
// installed-tools.json: which programs are installed, in which version, and
// which file in each install directory is the executable. Never cached: every
// reader loads the file afresh, every writer replaces it whole.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zandori::registry {

struct StoredEntry {
    std::string version;
    std::optional<std::string> entrypoint;
    std::optional<std::string> archive_type;

    bool operator==(const StoredEntry&) const = default;
};

using Registry = std::map<std::string, StoredEntry, std::less<>>;

// A slug names a folder under tools/, so it must be one plain path component.
// It never starts with a dot: those names under tools/ belong to installs in
// progress.
bool is_safe_slug(std::string_view slug);

Result<std::filesystem::path> registry_path();
// The folder that holds every install directory.
Result<std::filesystem::path> tools_dir();
Result<std::filesystem::path> install_dir(std::string_view slug);

// An unreadable or missing file reads as an empty registry.
Registry load_registry();
Result<void> save_registry(const Registry& registry);

// Loads, changes and saves under one process-wide lock, so that two
// installations finishing together cannot lose each other's record. A file
// that exists but cannot be read is kept aside before it is replaced.
Result<void> update_registry(const std::function<void(Registry&)>& change);

// Replaces the file at `path` so that a power cut leaves either its old
// content or all of `bytes`: written beside it and synced, renamed over it,
// then its folder synced. The file is the user's alone. Records and the
// install intents that a recovery reads are written this way.
Result<void> write_atomically(const std::filesystem::path& path, const std::string& bytes);

std::optional<std::string> executable_name(std::string_view slug, const StoredEntry* record);

// The recorded version, if the record's executable exists on disk.
std::optional<std::string> tool_installed_version(std::string_view slug);

// Exposed for tests of the file format.
std::optional<Registry> parse_registry(std::string_view text);
std::string serialize_registry(const Registry& registry);

}  // namespace zandori::registry
