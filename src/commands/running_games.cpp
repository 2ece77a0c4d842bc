#include <webhook_relay/relay.hpp>

#include "commands/launcher_commands.hpp"

namespace zandori::commands {

Result<Answer> running_games(const nlohmann::json&, Context& context) {
    Answer slugs = Answer::array();
    if (const auto& relay = context.state.relay) {
        for (auto& slug : relay->registered_slugs()) slugs.push_back(std::move(slug));
    }
    return slugs;
}

}  // namespace zandori::commands
