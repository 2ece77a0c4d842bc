#include "handle_request.hpp"

#include <chrono>

#include "forward_webhook.hpp"
#include "host_check.hpp"
#include "registry_routes.hpp"
#include "utf8.hpp"
#include "webhook_url.hpp"

namespace webhook_relay {

namespace {

// A webhook turned away before routing still shows up in the activity.
Answer refused(const RelayContext& context, const IncomingRequest& request, Answer answer) {
    if (std::string_view(request.url).starts_with(WEBHOOK_PREFIX)) {
        const WebhookUrl parts = split_webhook_url(request.url);
        context.activity->record({parts.game, parts.event_name, request.body.size(), DeliveryOutcome::refused,
                                  answer.status, 0, std::chrono::microseconds{0}});
    }
    return answer;
}

}  // namespace

Answer handle_request(const RelayContext& context, const IncomingRequest& request) {
    // Games and stream tools are not browsers. A page open in the user's
    // browser reaches 127.0.0.1 with the relay's own Host, but its browser
    // says where the request comes from; such a request could forge viewer
    // events or unregister a game.
    if (request.from_web_page || !host_is_relay(request.host, context.port)) {
        return refused(context, request, text_answer(403, "forbidden"));
    }

    const std::string_view url = request.url;
    const std::string_view path = url.substr(0, url.find('?'));
    const std::string_view body = is_valid_utf8(request.body) ? std::string_view(request.body) : std::string_view();

    GameRegistry& registry = *context.registry;
    if (path == "/games") return list_games(registry);
    if (path == "/register" && request.method == "POST") return register_game(registry, *context.activity, body);
    if (path == "/unregister" && request.method == "POST") return unregister_game(registry, *context.activity, body);
    if (url.starts_with(WEBHOOK_PREFIX)) return forward_webhook(context, url, body);
    return text_answer(404, "not found");
}

}  // namespace webhook_relay
