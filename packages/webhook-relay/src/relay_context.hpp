#pragma once
// What every relay worker shares: the registry, the way to deliver and the
// record of what was delivered.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "activity_log.hpp"
#include "game_registry.hpp"

namespace webhook_relay {

// Posts `body` to `target` on 127.0.0.1:`port`; gives the game's answer
// status, or nothing when no answer arrived in time.
using Deliver =
    std::function<std::optional<unsigned>(std::uint16_t port, std::string_view target, std::string_view body)>;

struct RelayContext {
    std::shared_ptr<GameRegistry> registry;
    Deliver deliver;
    std::shared_ptr<ActivityLog> activity;
};

}  // namespace webhook_relay
