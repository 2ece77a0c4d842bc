#pragma once
#include <string_view>

#include "activity_log.hpp"
#include "answer.hpp"
#include "game_registry.hpp"

namespace webhook_relay {

Answer list_games(const GameRegistry& registry);
Answer register_game(GameRegistry& registry, ActivityLog& activity, std::string_view body);
// Always "ok": a game that is leaving gains nothing from an error.
Answer unregister_game(GameRegistry& registry, ActivityLog& activity, std::string_view body);

}  // namespace webhook_relay
