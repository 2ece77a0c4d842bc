/*
 * Keeps the JSON record of installed tools and answers questions from it. An update holds one
 * process-wide lock while it loads the file, lets the caller change the map and writes the whole
 * result back through a temporary file and a rename. Readers take no lock; they rely on that
 * rename, which swaps in a finished file instead of rewriting the old one in place. The folders
 * and the file path derive from app_data_dir(), whose failure the path functions pass on as an
 * error, while load_registry turns it into an empty registry.
 */
#include "registry/registry.hpp"

#include <chrono>
#include <fstream>
#include <mutex>
#include <span>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/folders.hpp"
#include "platform/folder_ops.hpp"
#include "platform/output_file.hpp"
#include "platform/platform.hpp"

namespace zandori::registry {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A function-local static is built on first use, and the language makes that thread-safe, so no
// start-up order matters.
std::mutex& registry_lock() {
    static std::mutex lock;
    return lock;
}

// Fallback for records that carry no entrypoint. Keys and values are views of string literals, so
// they stay valid for the whole run.
const std::map<std::string_view, std::string_view> known_setup_programs = {
    {"crowd-quiz", "crowd-quiz.exe"},
    {"keyjam", "keyjam.exe"},
};

// "entrypoint" and "archive_type" may be absent or null; any other non-string
// value makes the entry fit neither form.
bool read_optional_string(const json& object, const char* key, std::optional<std::string>& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// Accepts two forms. A bare string such as "1.2" is the version alone and leaves both optional
// fields empty; an object must have a string "version". Anything else gives nullopt, which makes
// parse_registry reject the document.
std::optional<StoredEntry> parse_entry(const json& value) {
    if (value.is_string()) return StoredEntry{value.get<std::string>(), std::nullopt, std::nullopt};
    if (!value.is_object()) return std::nullopt;
    auto version = value.find("version");
    if (version == value.end() || !version->is_string()) return std::nullopt;
    StoredEntry entry{version->get<std::string>(), std::nullopt, std::nullopt};
    if (!read_optional_string(value, "entrypoint", entry.entrypoint)) return std::nullopt;
    if (!read_optional_string(value, "archive_type", entry.archive_type)) return std::nullopt;
    return entry;
}

enum class FileState { missing, readable, unreadable };

struct Loaded {
    Registry registry;
    FileState state = FileState::missing;
};

Loaded load_from(const fs::path& path) {
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) return {};
    std::ifstream in(path, std::ios::binary);
    // Opening a directory as a stream can succeed on some systems, so the file type is checked as
    // well.
    if (!in || !fs::is_regular_file(status)) return {{}, FileState::unreadable};
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file sets a failure bit on text, not on in. It passes this test and is then turned
    // down by the parser, so it too ends as unreadable.
    if (in.bad()) return {{}, FileState::unreadable};
    auto parsed = parse_registry(text.str());
    if (!parsed) return {{}, FileState::unreadable};
    return {std::move(*parsed), FileState::readable};
}

// Keeps an unreadable registry next to the new one instead of overwriting
// records the user may still want back.
Result<void> keep_aside(const fs::path& path) {
    auto stamp =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The suffix goes on the full name: with a stamp of 100, installed-tools.json becomes
    // installed-tools.json.unreadable-100 in the same folder.
    fs::path aside = path;
    aside += ".unreadable-" + std::to_string(stamp);
    std::error_code ec;
    fs::rename(path, aside, ec);
    if (ec) return fail(platform::os_error_text(ec));
    return {};
}

Result<void> write_file(const fs::path& path, const std::string& bytes) {
    auto file = platform::OutputFile::create(path, false);
    if (!file) return Error{file.error()};
    // The record lives in the user's private data folder and stays as private.
    std::error_code left_as_made;
    // Done before the first byte is written, so the contents do not appear under wider permissions
    // first.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, left_as_made);
    if (auto written = file->write(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        !written) {
        return written;
    }
    // On disk before the rename: otherwise a power cut can leave the new name
    // pointing at an empty file and every record lost.
    if (auto synced = file->sync(); !synced) return synced;
    // Closing can still report a write error, so its result decides whether the caller goes on to
    // the rename.
    return file->close();
}

}  // namespace

Result<void> write_atomically(const fs::path& path, const std::string& bytes) {
    // The temporary file sits in the target's own folder because a rename can only replace a file
    // within one file system. The clock count keeps its name apart from leftovers of earlier
    // writes.
    fs::path temporary = path;
    temporary += ".tmp-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    if (auto written = write_file(temporary, bytes); !written) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return written;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return fail(platform::os_error_text(ec));
    }
    // The new records are in place whatever happens here: a folder that
    // cannot be synced is no reason to report them as lost.
    static_cast<void>(platform::sync_folder(path.parent_path()));
    return {};
}

namespace {

// The caller must hold registry_lock(); this function does not take it, so that update_registry
// can load and save under a single hold. The folder is created first because the first save may
// come before it exists.
Result<void> save_locked(const Registry& registry) {
    auto path = registry_path();
    if (!path) return Error{path.error()};
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return fail(platform::os_error_text(ec));
    return write_atomically(*path, serialize_registry(registry));
}

}  // namespace

bool is_safe_slug(std::string_view slug) {
    if (slug.empty() || slug.front() == '.') return false;
    // The length 4 is spelled out because the set includes a NUL character, at which a plain
    // literal would end. "crowd-quiz" passes and "a/b" does not; the leading dot test above also
    // rules out "." and "..".
    return slug.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

Result<fs::path> registry_path() {
    auto dir = app_data_dir();
    if (!dir) return Error{dir.error()};
    return *dir / "installed-tools.json";
}

Result<fs::path> tools_dir() {
    auto dir = app_data_dir();
    if (!dir) return Error{dir.error()};
    return *dir / "tools";
}

Result<fs::path> install_dir(std::string_view slug) {
    auto dir = tools_dir();
    if (!dir) return Error{dir.error()};
    if (!is_safe_slug(slug)) return fail("invalid tool slug \"" + std::string(slug) + "\"");
    return *dir / std::string(slug);
}

std::optional<Registry> parse_registry(std::string_view text) {
    // The false argument turns exceptions off, so malformed text comes back as a discarded value.
    json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    Registry registry;
    for (auto& [slug, value] : document.items()) {
        auto entry = parse_entry(value);
        // One bad entry rejects the whole document. Skipping it instead would let the next update
        // write the file back without that record; this way update_registry moves the file aside
        // first.
        if (!entry) return std::nullopt;
        registry[slug] = std::move(*entry);
    }
    return registry;
}

std::string serialize_registry(const Registry& registry) {
    // The ordered type keeps insertion order, so "version" comes first in each record, while the
    // slugs arrive sorted from the map.
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const auto& [slug, entry] : registry) {
        nlohmann::ordered_json record = {{"version", entry.version}};
        if (entry.entrypoint) record["entrypoint"] = *entry.entrypoint;
        if (entry.archive_type) record["archive_type"] = *entry.archive_type;
        document[slug] = std::move(record);
    }
    // With the replace handler, invalid UTF-8 in a string is written as the replacement character;
    // the default handler would throw.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

Registry load_registry() {
    auto path = registry_path();
    if (!path) return {};
    return load_from(*path).registry;
}

Result<void> save_registry(const Registry& registry) {
    std::lock_guard guard(registry_lock());
    return save_locked(registry);
}

Result<void> update_registry(const std::function<void(Registry&)>& change) {
    std::lock_guard guard(registry_lock());
    auto path = registry_path();
    if (!path) return Error{path.error()};
    auto loaded = load_from(*path);
    // For an unreadable file the loaded registry is empty, so the change starts from nothing. If
    // the old file cannot be moved aside, the update stops here and leaves it untouched.
    if (loaded.state == FileState::unreadable) {
        if (auto kept = keep_aside(*path); !kept) return kept;
    }
    // Runs with the lock held. The mutex is not recursive, so the callback must not call
    // save_registry or update_registry.
    change(loaded.registry);
    return save_locked(loaded.registry);
}

// The record's own entrypoint wins over the built-in table, and record may be null. "keyjam"
// without an entrypoint gives "keyjam.exe"; a slug in neither place gives nullopt.
std::optional<std::string> executable_name(std::string_view slug, const StoredEntry* record) {
    if (record && record->entrypoint) return *record->entrypoint;
    if (auto known = known_setup_programs.find(slug); known != known_setup_programs.end()) {
        return std::string(known->second);
    }
    return std::nullopt;
}

std::optional<std::string> tool_installed_version(std::string_view slug) {
    auto registry = load_registry();
    auto record = registry.find(slug);
    if (record == registry.end()) return std::nullopt;
    auto name = executable_name(slug, &record->second);
    if (!name) return std::nullopt;
    auto dir = install_dir(slug);
    if (!dir) return std::nullopt;
    std::error_code ec;
    // With the error_code overload a failed check returns false instead of throwing, so the tool
    // then counts as not installed.
    if (!fs::exists(*dir / *name, ec)) return std::nullopt;
    return record->second.version;
}

}  // namespace zandori::registry
