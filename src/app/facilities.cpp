/*
 * Adds commands that open URLs, reveal files and end or restart the process, to be run on the main
 * thread. The opener handlers check their argument first, pass on a platform error as their own
 * and answer null on success.
 */
#include "app/facilities.hpp"

#include <cstdlib>

#include "commands/args.hpp"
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
        if (auto opened = platform::open_url(*url); !opened) return Error{opened.error()};
        return Answer(nullptr);
    });
    table.add("opener.reveal_item", RunsOn::main_thread, [](const json& args, commands::Context&) -> Result<Answer> {
        auto path = Args("opener.reveal_item", args).required_string("path");
        if (!path) return Error{path.error()};
        if (auto shown = platform::reveal_in_folder(*path); !shown) return Error{shown.error()};
        return Answer(nullptr);
    });
}

void register_process_control(commands::CommandTable& table) {
    table.add("process.exit", RunsOn::main_thread, [](const json& args, commands::Context&) -> Result<Answer> {
        // A missing code, arguments that are no object, or a non-integer such as 1.5 all give exit
        // code 0.
        int code = args.is_object() && args.contains("code") && args["code"].is_number_integer()
                       ? args["code"].get<int>()
                       : 0;
        // Does not return, so the command never produces an answer.
        std::exit(code);
    });
    table.add("process.restart", RunsOn::main_thread, [](const json&, commands::Context&) -> Result<Answer> {
        auto restarted = platform::restart_self();
        // Reaching this line is taken as failure: a restart that works is expected not to return,
        // so the only result is an error.
        return Error{restarted.error()};
    });
}

}  // namespace zandori::app
