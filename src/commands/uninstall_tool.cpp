/*
 * Removes a tool, handing the uninstaller the slugs registered with the relay as the running ones;
 * without a relay that list is empty. Success answers null.
 */
#include <webhook_relay/relay.hpp>

#include "base/args.hpp"
#include "commands/manage_commands.hpp"
#include "install/uninstall.hpp"

namespace zandori::commands {

Result<Answer> uninstall_tool(const nlohmann::json& args, Context& context) {
    auto slug = Args("uninstall_tool", args).required_string("slug");
    if (!slug) return Error{slug.error()};
    std::vector<std::string> running;
    if (const auto& relay = context.state.relay) running = relay->registered_slugs();
    if (auto removed = install::uninstall_tool(*slug, running); !removed) return Error{removed.error()};
    return Answer(nullptr);
}

}  // namespace zandori::commands
