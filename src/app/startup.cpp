#include "app/startup.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <optional>

#include <webhook_relay/relay.hpp>

#include "app/setup_step.hpp"
#include "base/config.hpp"
#include "base/launcher_link.hpp"
#include "base/folders.hpp"
#include "commands/app.hpp"
#include "commands/download_commands.hpp"
#include "commands/launcher_commands.hpp"
#include "commands/manage_commands.hpp"
#include "commands/opener.hpp"
#include "commands/process.hpp"
#include "commands/shortcut_commands.hpp"
#include "install/download_control.hpp"
#include "install/program_claims.hpp"
#include "logging/log.hpp"
#include "platform/autostart.hpp"
#include "platform/platform.hpp"
#include "platform/self_process.hpp"
#include "platform/single_instance.hpp"

namespace zandori::app {

namespace {

constexpr std::size_t configuration_stack_bytes = 8 * 1024 * 1024;

int fatal(const std::string& text) {
    std::cerr << text << std::endl;
    return 1;
}

// The folders of the app's own data: the roaming one and the local one (the
// same folder on Linux).
std::vector<std::filesystem::path> own_data_folders() {
    std::vector<std::filesystem::path> folders;
    if (auto roaming = app_data_dir()) folders.push_back(*roaming);
    if (auto logs = log_dir()) {
        auto local = logs->parent_path();
        if (std::find(folders.begin(), folders.end(), local) == folders.end()) folders.push_back(local);
    }
    return folders;
}

// Cookies, local storage and the signed-in session live in these folders:
// they are made private to the user, and one left readable by an earlier
// version is tightened. Installed programs keep the modes they came with.
Result<void> make_data_private() {
    auto logs = log_dir();
    if (!logs) return Error{logs.error()};
    if (auto made = platform::create_private_folders(*logs); !made) return fail(logs->string() + ": " + made.error());
    for (const auto& folder : own_data_folders()) {
        if (auto made = platform::create_private_folders(folder); !made) {
            return fail(folder.string() + ": " + made.error());
        }
    }
    return {};
}

void tighten_earlier_data() {
    for (const auto& folder : own_data_folders()) {
        auto changed = platform::make_private_tree(folder, {"tools"});
        if (!changed) {
            logging::warn("zandori::app", "could not make the app data folder private: " + changed.error());
        } else if (*changed > 0) {
            logging::info("zandori::app", "made the app data folder private: " + folder.string() + " (" +
                                              std::to_string(*changed) + " entries were readable by others)");
        }
    }
}

// One launcher per data folder, which for a user is one launcher: what it
// guards (downloads, staging, the record of installs) lives there. The
// folder's path goes into the name as a hash, so that the name stays short.
Result<std::string> instance_name() {
    auto data = app_data_dir();
    if (!data) return Error{data.error()};
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : data->generic_u8string()) hash = (hash ^ c) * 0x100000001b3ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(config::app_identifier) + "-" + hex;
}

// Only what the running launcher acts on crosses over.
std::vector<std::string> handed_arguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> handed;
    for (const auto& argument : arguments) {
        if (argument == platform::started_by_system_argument || looks_like_link(argument)) handed.push_back(argument);
    }
    return handed;
}

}  // namespace

int start(shell::Options options, const std::vector<std::string>& arguments) {
    shell::WindowConfig window;
    std::span<const embedded::File> files;
    auto built = platform::run_on_thread_with_stack(configuration_stack_bytes, [&] {
        window = {std::string(config::product_name), config::window_width, config::window_height,
                  std::string(config::start_page)};
        files = embedded::files();
    });
    if (!built) return fatal("error while running application: " + built.error());

    // Before anything touches the app's files: a second launcher's recovery
    // would delete what the running one is downloading and staging, and its
    // log start could cut the running one's log.
    auto name = instance_name();
    if (!name) return fatal("error while running application: " + name.error());
    auto claim = platform::claim_instance(*name, handed_arguments(arguments));
    if (!claim) return fatal("error while running application: " + claim.error());
    if (std::holds_alternative<platform::HandedOver>(*claim)) return 0;
    auto instance = std::move(std::get<std::unique_ptr<platform::InstanceGuard>>(*claim));
    options.instance = instance.get();

    if (auto made = make_data_private(); !made) return fatal("error while running application: " + made.error());
    auto logger = logging::open_launcher_logs();
    if (!logger) return fatal("error while running application: " + logger.error());
    logging::install(std::move(*logger));
    logging::info("zandori::app",
                  std::string(config::product_name) + " " + std::string(config::app_version()) + " starting");
    tighten_earlier_data();

    commands::CommandTable table;
    commands::register_app_commands(table);
    commands::register_opener(table);
    commands::register_launcher_commands(table);
    commands::register_manage_commands(table);
    commands::register_download_commands(table);
    commands::register_shortcut_commands(table, [files](std::string_view slug) -> std::optional<std::string> {
        auto art = embedded::find(files, "art/" + std::string(slug) + "-icon.png");
        return art ? embedded::decompress(*art) : std::nullopt;
    });

    std::optional<std::string> setup_failure;
    std::optional<webhook_relay::RelayHandle> relay;
    auto ran = shell::run(
        window, files, table,
        [&](SharedState& state, commands::CommandTable& commands, EventEmitter& events,
            const commands::EndRun& end_run) -> Result<void> {
            // process.exit needs the window's way out, which exists only now.
            // The fresh launcher must find the lock free, not hand over to this one.
            commands::register_process_control(commands, end_run, [&instance] { instance.reset(); });
            auto done = setup_step(state, commands, events);
            if (!done) setup_failure = done.error();
            relay = state.relay;
            return done;
        },
        [&] {
            // Games and tools learn at once that nobody relays any more, and
            // the port is free for the next start.
            if (relay) relay->stop();
            // An update waiting for program changes gives up first, so that
            // the changes ending below cannot let it hand over now.
            install::stop_waiting_for_changes_for_good();
            // A download that breaks now ends its install rather than trying
            // again, and a paused one ends: the launcher is on its way out.
            install::end_retries_of_running_downloads();
        },
        options);
    if (setup_failure) return fatal("Failed to setup app: " + *setup_failure);
    if (!ran) return fatal("error while running application: " + ran.error());
    if (ran->abandoned_workers > 0) {
        // An install still at work uses objects that exiting would destroy
        // under it: the process ends without destroying anything. What the
        // install leaves is never recorded as installed.
        logging::warn("zandori::app", "closing with " + std::to_string(ran->abandoned_workers) +
                                          " command(s) still running; they are abandoned");
        platform::exit_process(ran->exit_code);
    }
    logging::info("zandori::app", "closed");
    return ran->exit_code;
}

}  // namespace zandori::app
