/*
 * Turns registry requests into answers. Both changing routes parse the body first, so one that
 * cannot be read touches neither the registry nor the activity log; otherwise the registry is
 * changed before the log is told.
 */
#include "registry_routes.hpp"

#include <nlohmann/json.hpp>

#include "registration_body.hpp"

namespace webhook_relay {

Answer list_games(const GameRegistry& registry) {
    return json_answer(nlohmann::json(registry.registered_slugs()).dump());
}

Answer register_game(GameRegistry& registry, ActivityLog& activity, std::string_view body) {
    auto parsed = parse_register_body(body);
    if (!parsed) return text_answer(400, "bad request");
    registry.register_game(parsed->slug, parsed->port);
    activity.game_registered(parsed->slug);
    return text_answer(200, "ok");
}

Answer unregister_game(GameRegistry& registry, ActivityLog& activity, std::string_view body) {
    // An unreadable body skips both calls and gets the same 200.
    if (auto slug = parse_unregister_body(body)) {
        registry.unregister(*slug);
        activity.game_unregistered(*slug);
    }
    return text_answer(200, "ok");
}

}  // namespace webhook_relay
