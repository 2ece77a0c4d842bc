#include "forward_webhook.hpp"

#include <chrono>
#include <string>

#include "webhook_url.hpp"

namespace webhook_relay {

namespace {

using Steady = std::chrono::steady_clock;

struct Webhook {
    WebhookUrl parts;
    std::string_view body;
    SenderMarks marks;
    Steady::time_point started;
};

Answer recorded(const RelayContext& context, const Webhook& webhook, DeliveryOutcome outcome, unsigned game_status,
                Answer answer) {
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Steady::now() - webhook.started);
    const WebhookUrl& parts = webhook.parts;
    // Only a webhook that named its game and event can be sent again.
    std::optional<KeptWebhook> keep;
    if (outcome != DeliveryOutcome::refused && webhook.body.size() <= KEPT_BODY_LIMIT) {
        keep = KeptWebhook{std::string(parts.game), std::string(*parts.event_path), std::string(webhook.body)};
    }
    context.activity->record({parts.game, parts.event_name, webhook.body.size(), outcome, answer.status, game_status,
                              took, webhook.marks.test, webhook.marks.cloud},
                             std::move(keep));
    return answer;
}

}  // namespace

Answer forward_webhook(const RelayContext& context, std::string_view url, std::string_view body, SenderMarks marks) {
    const Webhook webhook{split_webhook_url(url), body, marks, Steady::now()};
    const WebhookUrl& parts = webhook.parts;
    if (parts.game.empty() || parts.event_name.empty()) {
        return recorded(context, webhook, DeliveryOutcome::refused, 0,
                        text_answer(400, "usage: /webhook/<game>/<event>"));
    }

    const std::string game(parts.game);
    // Copied out under the registry lock; the lock is not held while delivering.
    const auto port = context.registry->port_of(game);
    if (!port) {
        return recorded(context, webhook, DeliveryOutcome::no_game, 0,
                        text_answer(404, "no running game \"" + game + "\""));
    }

    const std::string target = std::string(WEBHOOK_PREFIX) + std::string(*parts.event_path);
    const auto status = context.deliver(*port, target, body);
    if (status && *status < 400) {
        return recorded(context, webhook, DeliveryOutcome::delivered, *status, text_answer(200, "ok"));
    }

    // Removes whatever entry the slug has now, even one renewed meanwhile:
    // the game just failed to take a webhook.
    context.registry->unregister(game);
    return recorded(context, webhook, DeliveryOutcome::unreachable, status.value_or(0),
                    text_answer(502, "game not reachable"));
}

}  // namespace webhook_relay
