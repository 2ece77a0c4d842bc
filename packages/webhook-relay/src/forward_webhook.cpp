#include "forward_webhook.hpp"

#include <string>

#include "webhook_url.hpp"

namespace webhook_relay {

Answer forward_webhook(const RelayContext& context, std::string_view url, std::string_view body) {
    const WebhookUrl parts = split_webhook_url(url);
    if (parts.game.empty() || parts.event_name.empty()) return text_answer(400, "usage: /webhook/<game>/<event>");

    const std::string game(parts.game);
    // Copied out under the registry lock; the lock is not held while delivering.
    const auto port = context.registry->port_of(game);
    if (!port) return text_answer(404, "no running game \"" + game + "\"");

    const std::string target = std::string(WEBHOOK_PREFIX) + std::string(*parts.event_path);
    const auto status = context.deliver(*port, target, body);
    if (status && *status < 400) return text_answer(200, "ok");

    // Removes whatever entry the slug has now, even one renewed meanwhile:
    // the game just failed to take a webhook.
    context.registry->unregister(game);
    return text_answer(502, "game not reachable");
}

}  // namespace webhook_relay
