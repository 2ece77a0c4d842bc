/*
 * Registers two commands that hand something from the page to the system: a URL to open, or a path
 * to show in the file manager. Both keep the same order: decode the argument, put it through its
 * check in the opener rules, and only then call the platform, so a refused value does not get that
 * far. Success is answered with null.
 */
#include "commands/opener.hpp"

#include "base/args.hpp"
#include "base/folders.hpp"
#include "commands/opener_rules.hpp"
#include "logging/log.hpp"
#include "platform/platform.hpp"

namespace zandori::commands {
using nlohmann::json;

void register_opener(CommandTable& table) {
    table.add("opener.open_url", RunsOn::main_thread, [](const json& args, Context&) -> Result<Answer> {
        auto url = Args("opener.open_url", args).required_string("url");
        if (!url) return Error{url.error()};
        if (auto allowed = app::check_url_to_open(*url); !allowed) {
            logging::warn("zandori::opener", allowed.error());
            return Error{allowed.error()};
        }
        logging::info("zandori::opener", "opening with the system: " + *url);
        if (auto opened = platform::open_url(*url); !opened) return Error{opened.error()};
        return Answer(nullptr);
    });
    table.add("opener.reveal_item", RunsOn::main_thread, [](const json& args, Context&) -> Result<Answer> {
        auto path = Args("opener.reveal_item", args).required_string("path");
        if (!path) return Error{path.error()};
        // This folder is the boundary the path is checked against, so without it nothing is
        // revealed.
        auto folder = app_data_dir();
        if (!folder) return Error{folder.error()};
        if (auto allowed = app::check_item_to_reveal(*folder, *path); !allowed) return Error{allowed.error()};
        if (auto shown = platform::reveal_in_folder(*path); !shown) return Error{shown.error()};
        return Answer(nullptr);
    });
}

}  // namespace zandori::commands
