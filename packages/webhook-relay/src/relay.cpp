#include "webhook_relay/relay.hpp"

#include <algorithm>
#include <thread>

#include "activity_log.hpp"
#include "forwarding_client.hpp"
#include "game_registry.hpp"
#include "http_server.hpp"
#include "launch_relay.hpp"
#include "stop_signal.hpp"
#include "sweeper.hpp"

namespace webhook_relay {

namespace {
// Longer than the server thread's longest wait between two looks at the signal.
constexpr std::chrono::seconds STOP_WAIT{3};
}  // namespace

RelayHandle::RelayHandle(std::shared_ptr<GameRegistry> registry, std::shared_ptr<ActivityLog> activity,
                         std::shared_ptr<StopSignal> stop)
    : registry_(std::move(registry)), activity_(std::move(activity)), stop_(std::move(stop)) {}

std::vector<std::string> RelayHandle::registered_slugs() const { return registry_->registered_slugs(); }

ActivitySnapshot RelayHandle::recent_activity() const {
    auto registered = registry_->registered_slugs();
    std::ranges::sort(registered);
    ActivitySnapshot snapshot = activity_->snapshot();
    // A dropped game keeps its tally for a while, but only running games are shown.
    std::erase_if(snapshot.games, [&registered](const GameActivity& game) {
        return !std::ranges::binary_search(registered, game.slug);
    });
    return snapshot;
}

void RelayHandle::stop() const {
    stop_->request();
    stop_->wait_closed(STOP_WAIT);
}

RelayHandle start_relay() { return start_relay(RelayOptions{}); }

RelayHandle start_relay(const RelayOptions& options) {
    RelayConfig config;
    static_cast<RelayOptions&>(config) = options;
    return launch_relay(std::move(config));
}

RelayHandle launch_relay(RelayConfig config) {
    auto registry = std::make_shared<GameRegistry>(config.clock);
    auto activity = std::make_shared<ActivityLog>(config.clock, std::move(config.on_activity));
    start_expiry_sweeper(registry, activity, config.sweep_interval);

    Deliver deliver = std::move(config.deliver);
    if (!deliver) {
        auto client = std::make_shared<ForwardingClient>();
        deliver = [client](std::uint16_t port, std::string_view target, std::string_view body) {
            return client->post(port, target, body);
        };
    }
    RelayContext context{registry, std::move(deliver), activity};
    auto stop = std::make_shared<StopSignal>();
    std::thread([context = std::move(context), config = std::move(config), stop]() mutable {
        run_server(std::move(context), config, std::move(stop));
    }).detach();
    return RelayHandle(std::move(registry), std::move(activity), std::move(stop));
}

}  // namespace webhook_relay
