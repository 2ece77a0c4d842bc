#pragma once
#include <chrono>
#include <memory>

#include "activity_log.hpp"
#include "game_registry.hpp"

namespace webhook_relay {

// Detached for the life of the process; it runs even when the port could
// not be bound, over a registry that nothing can fill.
void start_expiry_sweeper(std::shared_ptr<GameRegistry> registry, std::shared_ptr<ActivityLog> activity,
                          std::chrono::milliseconds interval);

}  // namespace webhook_relay
