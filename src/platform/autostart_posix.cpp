/*
 * Keeps the sign-in setting as the presence of one file: asking checks that it exists, turning it
 * on writes the text from autostart_entry, turning it off deletes it. Both go through entry_path,
 * so they agree on the place as long as the environment stays the same.
 */
#include <cerrno>
#include <cstdlib>
#include <span>
#include <system_error>

#include "platform/autostart.hpp"
#include "platform/output_file.hpp"
#include "platform/platform.hpp"

namespace zandori::platform {
namespace fs = std::filesystem;

namespace {

// A relative or empty XDG_CONFIG_HOME counts as unset, so the entry never depends on the working
// directory.
Result<fs::path> entry_path() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute()) {
        return fs::path(xdg) / "autostart" / "zandori.desktop";
    }
    const char* home = std::getenv("HOME");
    if (!home || !*home) return fail("neither XDG_CONFIG_HOME nor HOME is set");
    return fs::path(home) / ".config" / "autostart" / "zandori.desktop";
}

}  // namespace

Result<bool> starts_with_system() {
    auto path = entry_path();
    if (!path) return Error{path.error()};
    std::error_code ec;
    bool there = fs::exists(*path, ec);
    // A missing file leaves the error code clear and gives a plain false; only a failed look, such
    // as a folder that may not be searched, ends here.
    if (ec) return fail(path->string() + ": " + os_error_text(ec));
    return there;
}

Result<void> set_start_with_system(bool on, const fs::path& executable) {
    auto path = entry_path();
    if (!path) return Error{path.error()};
    std::error_code ec;
    if (!on) {
        fs::remove(*path, ec);
        if (ec) return fail(path->string() + ": " + os_error_text(ec));
        return {};
    }
    // The autostart folder is a shared, ordinary one: it keeps the modes the
    // user's other entries have.
    fs::create_directories(path->parent_path(), ec);
    if (ec) return fail(path->parent_path().string() + ": " + os_error_text(ec));
    auto text = autostart_entry(executable);
    auto file = OutputFile::create(*path, false);
    if (!file) return fail(path->string() + ": " + file.error());
    if (auto written = file->write(std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
        !written) {
        return fail(path->string() + ": " + written.error());
    }
    // Closing can fail as well, so success is answered only after it.
    if (auto closed = file->close(); !closed) return fail(path->string() + ": " + closed.error());
    return {};
}

Result<fs::path> own_executable() {
    std::error_code ec;
    // The kernel keeps this link for each process, so neither argv nor PATH is consulted.
    auto self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fail("/proc/self/exe: " + os_error_text(ec));
    return self;
}

}  // namespace zandori::platform
