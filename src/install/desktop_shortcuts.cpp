/*
 * Writes and removes a program's desktop shortcut, and keeps a JSON object that maps a slug to the
 * path of the shortcut written for it. Creating goes from icon to shortcut to record, as each step
 * needs the path the one before returned. Removing starts from the record and drops the entry
 * last. Both calls read the whole record file, change one entry and write it all back.
 */
#include "install/desktop_shortcuts.hpp"

#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "base/folders.hpp"
#include "platform/autostart.hpp"
#include "platform/desktop_shortcut.hpp"
#include "platform/platform.hpp"
#include "registry/registry.hpp"

namespace zandori::install {
namespace {

namespace fs = std::filesystem;

Result<fs::path> record_path() {
    auto dir = app_data_dir();
    if (!dir) return Error{dir.error()};
    return *dir / "desktop-shortcuts.json";
}

nlohmann::json load_records(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // With exceptions off, a missing or broken file parses to a discarded value, which is no
    // object, so the records start empty and the next save replaces the file.
    auto parsed = nlohmann::json::parse(std::istreambuf_iterator<char>(in), {}, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

Result<void> save_records(const fs::path& path, const nlohmann::json& records) {
    if (auto written = registry::write_atomically(path, records.dump(2) + "\n"); !written) {
        return fail("could not record the desktop shortcut: " + written.error());
    }
    return {};
}

// Paths are kept as UTF-8 so that any user's folder reads back the same on Windows.
std::string stored(const fs::path& path) {
    auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Goes through char8_t, since a path built from a plain std::string would be read in the native
// code page on Windows.
fs::path restored(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

Result<fs::path> write_icon(std::string_view slug, std::string_view png) {
    auto icon = platform::shortcut_icon_file(slug, png);
    if (!icon) return fail("the icon of \"" + std::string(slug) + "\" is not a PNG image");
    auto dir = app_data_dir();
    if (!dir) return Error{dir.error()};
    auto folder = *dir / "icons";
    if (auto made = platform::create_private_folders(folder); !made) return Error{made.error()};
    auto path = folder / icon->file_name;
    if (auto written = registry::write_atomically(path, icon->bytes); !written) {
        return fail("could not write the shortcut's icon: " + written.error());
    }
    return path;
}

}  // namespace

Result<fs::path> create_desktop_shortcut(std::string_view slug, std::string_view name,
                                         std::optional<std::string_view> icon_png) {
    auto records_file = record_path();
    if (!records_file) return Error{records_file.error()};
    // Looked up before anything is written, so a failure here leaves no icon or shortcut behind.
    auto launcher = platform::own_executable();
    if (!launcher) return Error{launcher.error()};

    platform::ShortcutTarget target{std::string(slug), std::string(name),
                                    platform::lasting_executable_path(*launcher), {}};
    if (icon_png) {
        auto icon = write_icon(slug, *icon_png);
        if (!icon) return Error{icon.error()};
        target.icon = *icon;
    }
    auto written = platform::write_desktop_shortcut(target);
    if (!written) return fail("could not create the desktop shortcut: " + written.error());

    auto records = load_records(*records_file);
    const std::string key(slug);
    // The older file goes only once the new one is written, and only when the paths differ; with
    // equal paths this would delete the shortcut just made.
    if (auto earlier = records.find(key); earlier != records.end() && earlier->is_string() &&
                                          restored(earlier->get<std::string>()) != *written) {
        std::error_code ignored;
        fs::remove(restored(earlier->get<std::string>()), ignored);
    }
    records[key] = stored(*written);
    if (auto saved = save_records(*records_file, records); !saved) return Error{saved.error()};
    return *written;
}

Result<void> remove_desktop_shortcut(std::string_view slug) {
    auto records_file = record_path();
    if (!records_file) return Error{records_file.error()};
    auto records = load_records(*records_file);
    auto entry = records.find(std::string(slug));
    if (entry == records.end()) return {};
    std::error_code ec;
    if (entry->is_string()) {
        auto path = restored(entry->get<std::string>());
        // A shortcut that is already gone sets no error, so the removal goes on; a real error
        // returns with the record kept, and a later call can try again.
        fs::remove(path, ec);
        if (ec) return fail("could not remove the desktop shortcut: " + path.string() + ": " + platform::os_error_text(ec));
    }
    if (auto dir = app_data_dir()) {
        // The record holds no icon path, so both names are tried; the result is not looked at, and
        // a leftover icon does not keep the record.
        for (const char* extension : {".png", ".ico"}) fs::remove(*dir / "icons" / (std::string(slug) + extension), ec);
    }
    records.erase(entry);
    return save_records(*records_file, records);
}

}  // namespace zandori::install
