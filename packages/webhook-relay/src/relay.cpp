#include "webhook_relay/relay.hpp"

#include <thread>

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

RelayHandle::RelayHandle(std::shared_ptr<GameRegistry> registry, std::shared_ptr<StopSignal> stop)
    : registry_(std::move(registry)), stop_(std::move(stop)) {}

std::vector<std::string> RelayHandle::registered_slugs() const { return registry_->registered_slugs(); }

void RelayHandle::stop() const {
    stop_->request();
    stop_->wait_closed(STOP_WAIT);
}

RelayHandle start_relay() { return start_relay(RelayOptions{}); }

RelayHandle start_relay(const RelayOptions& options) {
    RelayConfig config;
    config.port = options.port;
    return launch_relay(std::move(config));
}

RelayHandle launch_relay(RelayConfig config) {
    auto registry = std::make_shared<GameRegistry>(std::move(config.clock));
    start_expiry_sweeper(registry);

    Deliver deliver = std::move(config.deliver);
    if (!deliver) {
        auto client = std::make_shared<ForwardingClient>();
        deliver = [client](std::uint16_t port, std::string_view target, std::string_view body) {
            return client->post(port, target, body);
        };
    }
    RelayContext context{registry, std::move(deliver), config.port};
    auto stop = std::make_shared<StopSignal>();
    ServerSettings settings{config.port, std::move(config.log), std::move(config.on_listening), config.timeouts, stop};
    std::thread([context = std::move(context), settings = std::move(settings)]() mutable {
        run_server(std::move(context), std::move(settings));
    }).detach();
    return RelayHandle(std::move(registry), std::move(stop));
}

}  // namespace webhook_relay
