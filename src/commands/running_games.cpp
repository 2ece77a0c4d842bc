/*
 * Answers two queries from the shared state: the slugs registered with the relay, and playtime
 * totals per slug, taken from the live tracker when there is one and from load_playtimes()
 * otherwise.
 */
#include <webhook_relay/relay.hpp>

#include "commands/launcher_commands.hpp"
#include "commands/playtime.hpp"

namespace zandori::commands {

Result<Answer> running_games(const nlohmann::json&, Context& context) {
    Answer slugs = Answer::array();
    // Before the relay exists the answer is an empty array, not an error.
    if (const auto& relay = context.state.relay) {
        for (auto& slug : relay->registered_slugs()) slugs.push_back(std::move(slug));
    }
    return slugs;
}

Result<Answer> playtime(const nlohmann::json&, Context& context) {
    auto totals = context.state.playtime ? context.state.playtime->tracker()->totals() : load_playtimes();
    Answer answer = Answer::object();
    for (const auto& [slug, entry] : totals) {
        answer[slug] = {{"seconds", entry.seconds}, {"last_played", entry.last_played}};
    }
    return answer;
}

}  // namespace zandori::commands
