#include "app/startup.hpp"

#include <iostream>
#include <optional>

#include "app/config.hpp"
#include "app/facilities.hpp"
#include "app/setup_step.hpp"
#include "commands/launcher_commands.hpp"
#include "logging/log.hpp"
#include "platform/platform.hpp"

namespace zandori::app {

namespace {

constexpr std::size_t configuration_stack_bytes = 8 * 1024 * 1024;

int fatal(const std::string& text) {
    std::cerr << text << std::endl;
    return 1;
}

}  // namespace

int start(const shell::Options& options) {
    shell::WindowConfig window;
    std::span<const embedded::File> files;
    auto built = platform::run_on_thread_with_stack(configuration_stack_bytes, [&] {
        window = {std::string(config::product_name), config::window_width, config::window_height,
                  std::string(config::start_page)};
        files = embedded::files();
    });
    if (!built) return fatal("error while running application: " + built.error());

    auto logger = logging::open_launcher_logs();
    if (!logger) return fatal("error while running application: " + logger.error());
    logging::install(std::move(*logger));
    logging::info("zandori::app", std::string(config::product_name) + " " + std::string(config::app_version()) +
                                      " starting");

    commands::CommandTable table;
    register_opener(table);
    register_process_control(table);
    commands::register_launcher_commands(table);

    std::optional<std::string> setup_failure;
    auto ran = shell::run(window, files, table,
                          [&](SharedState& state, commands::CommandTable& commands, EventEmitter& events) -> Result<void> {
                              auto done = setup_step(state, commands, events);
                              if (!done) setup_failure = done.error();
                              return done;
                          },
                          options);
    if (setup_failure) return fatal("Failed to setup app: " + *setup_failure);
    if (!ran) return fatal("error while running application: " + ran.error());
    return 0;
}

}  // namespace zandori::app
