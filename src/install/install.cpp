/*
 * Carries one install from request to registry record. The request is checked first, then the
 * folder is prepared, the package fetched and its size held against the free space, and from there
 * a zip is staged and switched in while a setup program is run directly. The two routes differ in
 * when the digest is compared: before a setup program is written out, but during the unpacking of
 * a zip. Errors travel back as results to the public function, which logs the outcome and passes
 * it on.
 */
#include "install/install.hpp"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "install/download.hpp"
#include "install/download_control.hpp"
#include "install/download_limit.hpp"
#include "install/setup_route.hpp"
#include "install/staged_switch.hpp"
#include "install/zip_route.hpp"
#include "logging/log.hpp"
#include "platform/folder_ops.hpp"
#include "platform/platform.hpp"
#include "registry/registry.hpp"
#include "zip/entry_path.hpp"

namespace zandori::install {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view log_target = "zandori::install";

bool hex_digest(const std::string& text) {
    // Both letter cases pass here; check_digest lowers the expected digest before it compares. The
    // unsigned char matters because isxdigit is undefined for negative values.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); });
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The version becomes part of the setup file's name; it must not turn that
// name into a path elsewhere.
bool fits_a_file_name(const std::string& version) {
    // The length 4 is given because the set ends in a NUL, which would otherwise just end the
    // literal and be left out.
    return version.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

struct Route {
    bool zip;
    std::string executable;  // setup route: what the setup program must leave
};

// Looks only at the request and the registry's name table, so a refusal here leaves nothing to
// undo. A missing archive type, or one other than "zip", means the setup route.
Result<Route> choose_route(const InstallRequest& request) {
    Route route{request.archive_type == "zip", {}};
    if (route.zip && !request.entrypoint) {
        return fail("zip install for \"" + request.slug + "\" is missing an entrypoint");
    }
    if (!route.zip) {
        auto known = registry::executable_name(request.slug, nullptr);
        if (!known) return fail("Unknown tool \"" + request.slug + "\"");
        route.executable = *known;
        if (!fits_a_file_name(request.version)) {
            return fail("version \"" + request.version + "\" cannot be part of the setup file's name");
        }
    }
    // A setup install may carry an entrypoint too, and since it is recorded it must pass the same
    // test. A path that names a directory is refused.
    if (request.entrypoint) {
        auto path = zip::entry_path(*request.entrypoint);
        if (!path || path->directory) {
            return fail("entrypoint \"" + *request.entrypoint +
                        "\" must be a relative path inside the install directory");
        }
    }
    if (request.sha256 && !hex_digest(*request.sha256)) {
        return fail("sha256 \"" + *request.sha256 + "\" is not 64 hexadecimal digits");
    }
    return route;
}

Result<void> check_digest(const Package& package, const std::optional<std::string>& expected) {
    // Without an expected digest this returns before asking for the hash, so the install does not
    // wait for it.
    if (!expected) return {};
    auto actual = package.sha256();
    if (!actual) return fail("download read failed: " + actual.error());
    if (*actual == lower(*expected)) return {};
    return fail("download failed: package sha256 is " + *actual + ", expected " + lower(*expected));
}

// The package, fetched while the commands can pause, resume or cancel it.
Result<Package> fetch_listed(const InstallRequest& request, EventEmitter& events, const Clock& clock,
                             const AnnouncedSizeCheck& fits, const DownloadRules& rules) {
    // `listed` must outlive the fetch, which works with a pointer to its control. The listing ends
    // on return, so the commands no longer find the download once unpacking starts.
    auto listed = ListedDownload::list(request.slug);
    if (!listed) return Error{listed.error()};
    return fetch_package(request.slug, request.url, events, clock, fits, rules, &listed->control());
}

Result<void> run(const InstallRequest& request, EventEmitter& events, const Clock& clock,
                 const FreeSpaceReading& free_space, const DownloadRules& rules) {
    auto route = choose_route(request);
    if (!route) return Error{route.error()};

    auto dir = registry::install_dir(request.slug);
    if (!dir) return Error{dir.error()};
    // Recovery runs before the folder is looked at, so `dir_was_there` describes the folder as
    // recovery left it.
    if (auto recovered = recover_slug(request.slug); !recovered) return recovered;
    std::error_code ec;
    const bool dir_was_there = fs::exists(*dir, ec);
    fs::create_directories(*dir, ec);
    if (ec) return fail(platform::os_error_text(ec));
    // A first install that ends before anything was unpacked leaves no empty
    // folder behind; an earlier version's folder stays.
    auto give_up = [&](const Error& error) -> Result<void> {
        std::error_code ignored;
        // Both calls take an error code, so a failed cleanup cannot hide the error being returned.
        // A folder that cannot be read does not count as empty and stays.
        if (!dir_was_there && fs::is_empty(*dir, ignored)) fs::remove(*dir, ignored);
        return error;
    };

    bool size_checked = false;
    // The fetch calls this with the announced size. The flag tells whether that happened; if not,
    // the same check runs below on the size that really arrived.
    auto fits = [&](std::uint64_t package_bytes) {
        size_checked = true;
        return check_free_space(free_space, *dir, route->zip, package_bytes);
    };
    auto package = fetch_listed(request, events, clock, fits, rules);
    if (!package) return give_up(Error{package.error()});
    if (!size_checked) {
        if (auto checked = fits(package->size()); !checked) return give_up(Error{checked.error()});
    }
    std::uint64_t n = package->size();
    auto check_package = [&] { return check_digest(*package, request.sha256); };
    if (!route->zip) {
        // A setup program is run: it must be the expected one before it is even written out.
        if (auto matches = check_package(); !matches) return give_up(Error{matches.error()});
    }
    emit_progress(events, request.slug, "install", n, n, 0);

    auto record = [&] {
        return registry::update_registry([&](registry::Registry& entries) {
            // Assigning by slug replaces the record of an earlier version instead of adding a
            // second one.
            entries[request.slug] = registry::StoredEntry{request.version, request.entrypoint, request.archive_type};
        });
    };
    if (route->zip) {
        // Unpacked into the staging folder while the digest is still being computed; switched in only once it matches.
        auto installed = install_from_zip(*package, *dir, *request.entrypoint, request.version, check_package, record);
        if (!installed) return give_up(Error{installed.error()});
    } else {
        // A setup program writes where it likes: there is nothing to stage.
        auto placed =
            install_with_setup(*package, setup_file_name(request.slug, request.version), *dir, route->executable);
        if (!placed) return placed;
        // Recorded only after the setup route has succeeded; the zip route gets `record` as an
        // argument and calls it as part of its own sequence.
        if (auto recorded = record(); !recorded) return recorded;
    }
    emit_progress(events, request.slug, "done", n, n, 0);
    return {};
}

}  // namespace

// Success and failure both pass through here, so each call logs one line at its start and one at
// its end.
Result<void> install_tool(const InstallRequest& request, EventEmitter& events, const Clock& clock,
                          const FreeSpaceReading& free_space, const DownloadRules& rules) {
    logging::info(log_target, "installing \"" + request.slug + "\" " + request.version + " from " + request.url);
    auto outcome = run(request, events, clock, free_space, rules);
    if (outcome) {
        logging::info(log_target, "installed \"" + request.slug + "\" " + request.version);
    } else {
        logging::warn(log_target, "install of \"" + request.slug + "\" failed: " + outcome.error());
    }
    return outcome;
}

Result<void> install_tool(const InstallRequest& request, EventEmitter& events, const Clock& clock) {
    DownloadRules rules;
    // The function is handed over, not its present value, so a limit changed during the download
    // can still take effect.
    rules.speed_limit = download_limit;
    return install_tool(request, events, clock, platform::free_space, rules);
}

}  // namespace zandori::install
