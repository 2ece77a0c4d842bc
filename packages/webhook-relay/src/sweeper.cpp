#include "sweeper.hpp"

#include <thread>

#include "constants.hpp"

namespace webhook_relay {

void start_expiry_sweeper(std::shared_ptr<GameRegistry> registry, std::shared_ptr<ActivityLog> activity) {
    std::thread([registry = std::move(registry), activity = std::move(activity)] {
        for (;;) {
            std::this_thread::sleep_for(SWEEP_INTERVAL);
            registry->sweep();
            activity->sweep();
        }
    }).detach();
}

}  // namespace webhook_relay
