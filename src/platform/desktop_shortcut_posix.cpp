/*
 * Finds the XDG desktop folder and puts a shortcut entry there in steps that must keep their
 * order: write a hidden partial file, sync and close it, then rename it to its final name. A
 * failed write or rename tries to remove the partial file and reports the final path.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <span>
#include <system_error>

#include "platform/desktop_shortcut.hpp"
#include "platform/output_file.hpp"
#include "platform/platform.hpp"

namespace zandori::platform {
namespace fs = std::filesystem;

namespace {

// The sync comes before the caller's rename, so that the final name is not given to contents that
// have yet to reach the disk.
Result<void> write_file(const fs::path& path, const std::string& text) {
    auto file = OutputFile::create(path, true);
    if (!file) return Error{file.error()};
    if (auto written = file->write(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
        !written) {
        return written;
    }
    if (auto synced = file->sync(); !synced) return synced;
    return file->close();
}

}  // namespace

std::optional<IconFile> shortcut_icon_file(std::string_view slug, std::string_view png) {
    // Only the signature is checked, and the bytes are passed on unchanged.
    if (!png.starts_with("\x89PNG\r\n\x1a\n")) return std::nullopt;
    return IconFile{std::string(slug) + ".png", std::string(png)};
}

Result<fs::path> desktop_folder() {
    const char* home = std::getenv("HOME");
    // HOME is needed even when XDG_CONFIG_HOME is set, since "$HOME/..." values and the fallback
    // both build on it.
    if (!home || !*home) return fail("no desktop folder: HOME is not set");
    fs::path config = fs::path(home) / ".config";
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) config = xdg;
    std::ifstream in(config / "user-dirs.dirs", std::ios::binary);
    // If the file cannot be opened, the text is empty and the search finds nothing, which leads to
    // the fallback below.
    std::string text{std::istreambuf_iterator<char>(in), {}};
    if (auto found = desktop_dir_from_user_dirs(text, home)) return *found;
    return fs::path(home) / "Desktop";
}

Result<fs::path> write_desktop_shortcut(const ShortcutTarget& target) {
    auto folder = desktop_folder();
    if (!folder) return folder;
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return fail(folder->string() + ": " + os_error_text(ec));
    const auto path = *folder / ("zandori-" + target.slug + ".desktop");
    // Written whole beside it and renamed over it: the desktop never shows half an entry.
    auto partial = *folder / (".zandori-" + target.slug + ".desktop." + std::to_string(::getpid()));
    if (auto written = write_file(partial, desktop_shortcut_entry(target)); !written) {
        fs::remove(partial, ec);
        return fail(path.string() + ": " + written.error());
    }
    // Both names are in the same folder, so the rename stays on one file system and replaces an
    // existing shortcut in one step.
    fs::rename(partial, path, ec);
    if (ec) {
        // A separate code keeps the cleanup from overwriting the rename's error, which the message
        // still needs.
        std::error_code ignored;
        fs::remove(partial, ignored);
        return fail(path.string() + ": " + os_error_text(ec));
    }
    return path;
}

}  // namespace zandori::platform
