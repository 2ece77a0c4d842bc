/*
 * Starts a detached thread that sleeps for one interval, then sweeps the registry and the activity
 * log, over and over; its captured shared pointers keep both alive.
 */
#include "sweeper.hpp"

#include <thread>

namespace webhook_relay {

void start_expiry_sweeper(std::shared_ptr<GameRegistry> registry, std::shared_ptr<ActivityLog> activity,
                          std::chrono::milliseconds interval) {
    std::thread([registry = std::move(registry), activity = std::move(activity), interval] {
        for (;;) {
            std::this_thread::sleep_for(interval);
            registry->sweep();
            activity->sweep();
        }
    }).detach();
}

}  // namespace webhook_relay
