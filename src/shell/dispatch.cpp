#include "shell/dispatch.hpp"

#include <exception>
#include <string>
#include <thread>

namespace zandori::shell {
using nlohmann::json;

namespace {

// A handler that throws, running out of memory included, fails its own call
// instead of ending the launcher with every other call in flight.
Result<commands::Answer> run_guarded(const commands::Handler& handler, const json& args, commands::Context& context,
                                     std::string_view name) {
    try {
        return handler(args, context);
    } catch (const std::exception& error) {
        return fail(error.what());
    } catch (...) {
        return fail("command " + std::string(name) + " failed");
    }
}

}  // namespace

void dispatch(const commands::CommandTable& table, commands::Context& context, std::string_view message, Reply reply,
              const PostToMain& post_to_main, RunningWorkers& workers) {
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
        reply(run_guarded(command->handler, args, context, name));
        return;
    }
    // The table, context and counter outlive every worker: closing waits for
    // the workers, or ends the process without destroying anything.
    workers.started();
    try {
        std::thread([handler = command->handler, args = std::move(args), &context, reply, post_to_main, name,
                     &workers] {
            auto answer = run_guarded(handler, args, context, name);
            workers.ended();
            post_to_main([reply, answer = std::move(answer)] { reply(answer); });
        }).detach();
    } catch (const std::exception& error) {
        // No thread could be started: the call still gets its one answer.
        workers.ended();
        reply(fail(error.what()));
    }
}

std::string reply_text(const Result<commands::Answer>& answer) {
    commands::Answer envelope =
        answer.ok() ? commands::Answer{{"value", answer.value()}} : commands::Answer{{"error", answer.error()}};
    return envelope.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace zandori::shell
