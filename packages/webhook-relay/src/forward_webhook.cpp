#include "forward_webhook.hpp"

#include <chrono>
#include <string>

#include "webhook_url.hpp"

namespace webhook_relay {

namespace {

using Steady = std::chrono::steady_clock;

Answer recorded(const RelayContext& context, const WebhookUrl& parts, std::string_view body, Steady::time_point started,
                DeliveryOutcome outcome, unsigned game_status, Answer answer) {
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - started);
    context.activity->record({parts.game, parts.event_name, body.size(), outcome, answer.status, game_status, took});
    return answer;
}

}  // namespace

Answer forward_webhook(const RelayContext& context, std::string_view url, std::string_view body) {
    const auto started = Steady::now();
    const WebhookUrl parts = split_webhook_url(url);
    if (parts.game.empty() || parts.event_name.empty()) {
        return recorded(context, parts, body, started, DeliveryOutcome::refused, 0,
                        text_answer(400, "usage: /webhook/<game>/<event>"));
    }

    const std::string game(parts.game);
    // Copied out under the registry lock; the lock is not held while delivering.
    const auto port = context.registry->port_of(game);
    if (!port) {
        return recorded(context, parts, body, started, DeliveryOutcome::no_game, 0,
                        text_answer(404, "no running game \"" + game + "\""));
    }

    const std::string target = std::string(WEBHOOK_PREFIX) + std::string(*parts.event_path);
    const auto status = context.deliver(*port, target, body);
    if (status && *status < 400) {
        return recorded(context, parts, body, started, DeliveryOutcome::delivered, *status, text_answer(200, "ok"));
    }

    // Removes whatever entry the slug has now, even one renewed meanwhile:
    // the game just failed to take a webhook.
    context.registry->unregister(game);
    return recorded(context, parts, body, started, DeliveryOutcome::unreachable, status.value_or(0),
                    text_answer(502, "game not reachable"));
}

}  // namespace webhook_relay
