/*
 * Picks the route for a request by its path and hands it to the registry routes or to webhook
 * delivery, with 404 for whatever matches none.
 */
#include "handle_request.hpp"

#include "forward_webhook.hpp"
#include "registry_routes.hpp"
#include "utf8.hpp"
#include "webhook_url.hpp"

namespace webhook_relay {

Answer handle_request(const RelayContext& context, const IncomingRequest& request) {
    const std::string_view url = request.url;
    const std::string_view path = url.substr(0, url.find('?'));
    // A body that is not valid UTF-8 reaches the routes as an empty one instead of being refused
    // here.
    const std::string_view body = is_valid_utf8(request.body) ? std::string_view(request.body) : std::string_view();

    GameRegistry& registry = *context.registry;
    if (path == "/games") return list_games(registry);
    if (path == "/register" && request.method == "POST") return register_game(registry, *context.activity, body);
    if (path == "/unregister" && request.method == "POST") return unregister_game(registry, *context.activity, body);
    // Matched for every method, and on the url with its query still attached.
    if (url.starts_with(WEBHOOK_PREFIX))
        return forward_webhook(context, url, body, {request.marked_test, request.marked_cloud});
    return text_answer(404, "not found");
}

}  // namespace webhook_relay
