#include "app/facilities.hpp"

#include "app/folders.hpp"
#include "app/opener_rules.hpp"
#include "commands/args.hpp"
#include "logging/log.hpp"
#include "platform/platform.hpp"

namespace zandori::app {
using commands::Args;
using commands::RunsOn;
using commands::Answer;
using nlohmann::json;

void register_opener(commands::CommandTable& table) {
    table.add("opener.open_url", RunsOn::main_thread, [](const json& args, commands::Context&) -> Result<Answer> {
        auto url = Args("opener.open_url", args).required_string("url");
        if (!url) return Error{url.error()};
        if (auto allowed = check_url_to_open(*url); !allowed) {
            logging::warn("zandori::opener", allowed.error());
            return Error{allowed.error()};
        }
        logging::info("zandori::opener", "opening with the system: " + *url);
        if (auto opened = platform::open_url(*url); !opened) return Error{opened.error()};
        return Answer(nullptr);
    });
    table.add("opener.reveal_item", RunsOn::main_thread, [](const json& args, commands::Context&) -> Result<Answer> {
        auto path = Args("opener.reveal_item", args).required_string("path");
        if (!path) return Error{path.error()};
        auto folder = app_data_dir();
        if (!folder) return Error{folder.error()};
        if (auto allowed = check_item_to_reveal(*folder, *path); !allowed) return Error{allowed.error()};
        if (auto shown = platform::reveal_in_folder(*path); !shown) return Error{shown.error()};
        return Answer(nullptr);
    });
}

void register_process_control(commands::CommandTable& table) {
    // process.exit belongs to the window shell: it ends the event loop, so
    // that exiting and closing the window take the same orderly way out.
    table.add("process.restart", RunsOn::main_thread, [](const json&, commands::Context&) -> Result<Answer> {
        auto restarted = platform::restart_self();
        return Error{restarted.error()};
    });
}

}  // namespace zandori::app
