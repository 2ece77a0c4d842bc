/*
 * Turns the relay's snapshot of recent deliveries and running games into the JSON the page reads,
 * with outcomes as strings and time points as epoch milliseconds. The count and both lists come
 * from one snapshot call.
 */
#include <webhook_relay/relay.hpp>

#include "commands/launcher_commands.hpp"

namespace zandori::commands {

namespace {

using webhook_relay::DeliveryOutcome;

const char* outcome_name(DeliveryOutcome outcome) {
    switch (outcome) {
        case DeliveryOutcome::delivered:
            return "delivered";
        case DeliveryOutcome::no_game:
            return "no_game";
        case DeliveryOutcome::unreachable:
            return "unreachable";
        case DeliveryOutcome::refused:
            return "refused";
        case DeliveryOutcome::shed:
            return "shed";
    }
    // Reached only by a value that none of the cases names. A new outcome needs its own case, or
    // the page will be told it was refused.
    return "refused";
}

// Milliseconds since the epoch, as the page's Date reads them.
std::int64_t epoch_ms(std::chrono::system_clock::time_point at) {
    // The cast cuts off what is below a millisecond: 1999.6 ms becomes 1999.
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

}  // namespace

Result<Answer> relay_activity(const nlohmann::json&, Context& context) {
    // The keys are set before the relay is looked at, so without one the page still gets the same
    // shape, with a zero and two empty lists.
    Answer answer = {{"recorded", 0}, {"deliveries", Answer::array()}, {"games", Answer::array()}};
    const auto& relay = context.state.relay;
    if (!relay) return answer;

    const auto snapshot = relay->recent_activity();
    answer["recorded"] = snapshot.recorded;
    for (const auto& delivery : snapshot.deliveries) {
        // The count of took is divided by 1000 as a double, so 1500 comes out as 1.5; integer
        // division would lose the fraction and show quick deliveries as 0.
        answer["deliveries"].push_back({{"id", delivery.id},
                                        {"at", epoch_ms(delivery.at)},
                                        {"slug", delivery.slug},
                                        {"event", delivery.event},
                                        {"bodyBytes", delivery.body_bytes},
                                        {"outcome", outcome_name(delivery.outcome)},
                                        {"answered", delivery.answered},
                                        {"gameStatus", delivery.game_status},
                                        {"tookMs", static_cast<double>(delivery.took.count()) / 1000.0},
                                        {"test", delivery.test},
                                        {"cloud", delivery.cloud},
                                        {"bodyKept", delivery.body_kept}});
    }
    for (const auto& game : snapshot.games) {
        answer["games"].push_back({{"slug", game.slug},
                                   {"registeredAt", epoch_ms(game.registered_at)},
                                   {"lastRenewal", epoch_ms(game.last_renewal)},
                                   {"delivered", game.delivered},
                                   {"failed", game.failed}});
    }
    return answer;
}

}  // namespace zandori::commands
