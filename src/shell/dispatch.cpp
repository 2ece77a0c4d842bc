#include "shell/dispatch.hpp"

#include <thread>

namespace zandori::shell {
using nlohmann::json;

void dispatch(const commands::CommandTable& table, commands::Context& context, std::string_view message,
              Reply reply, const PostToMain& post_to_main) {
    json call = json::parse(message, nullptr, false);
    if (call.is_discarded() || !call.is_object() || !call.contains("name") || !call["name"].is_string()) {
        reply(fail("invalid command message"));
        return;
    }
    std::string name = call["name"].get<std::string>();
    json args = call.contains("args") ? call["args"] : json::object();
    const commands::Command* command = table.find(name);
    if (!command) {
        reply(fail(commands::unknown_command_text(name)));
        return;
    }
    if (command->runs_on == commands::RunsOn::main_thread) {
        reply(command->handler(args, context));
        return;
    }
    // The table and context live as long as the window; workers are detached by design.
    std::thread([handler = command->handler, args = std::move(args), &context, reply = std::move(reply), post_to_main] {
        auto answer = handler(args, context);
        post_to_main([reply, answer = std::move(answer)] { reply(answer); });
    }).detach();
}

std::string reply_text(const Result<commands::Answer>& answer) {
    commands::Answer envelope = answer.ok() ? commands::Answer{{"value", answer.value()}} : commands::Answer{{"error", answer.error()}};
    return envelope.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace zandori::shell
