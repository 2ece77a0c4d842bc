#include "handle_request.hpp"

#include "forward_webhook.hpp"
#include "host_check.hpp"
#include "registry_routes.hpp"
#include "utf8.hpp"
#include "webhook_url.hpp"

namespace webhook_relay {

Answer handle_request(const RelayContext& context, const IncomingRequest& request) {
    // Games and stream tools are not browsers. A page open in the user's
    // browser reaches 127.0.0.1 with the relay's own Host, but its browser
    // says where the request comes from; such a request could forge viewer
    // events or unregister a game.
    if (request.from_web_page || !host_is_relay(request.host, context.port)) return text_answer(403, "forbidden");

    const std::string_view url = request.url;
    const std::string_view path = url.substr(0, url.find('?'));
    const std::string_view body = is_valid_utf8(request.body) ? std::string_view(request.body) : std::string_view();

    if (path == "/games") return list_games(*context.registry);
    if (path == "/register" && request.method == "POST") return register_game(*context.registry, body);
    if (path == "/unregister" && request.method == "POST") return unregister_game(*context.registry, body);
    if (url.starts_with(WEBHOOK_PREFIX)) return forward_webhook(context, url, body);
    return text_answer(404, "not found");
}

}  // namespace webhook_relay
