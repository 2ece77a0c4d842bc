#include "webhook_relay/relay.hpp"

#include <thread>

#include "forwarding_client.hpp"
#include "game_registry.hpp"
#include "http_server.hpp"
#include "launch_relay.hpp"
#include "sweeper.hpp"

namespace webhook_relay {

RelayHandle::RelayHandle(std::shared_ptr<GameRegistry> registry) : registry_(std::move(registry)) {}

std::vector<std::string> RelayHandle::registered_slugs() const { return registry_->registered_slugs(); }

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
    ServerSettings settings{config.port, std::move(config.log), std::move(config.on_listening), config.timeouts};
    std::thread([context = std::move(context), settings = std::move(settings)]() mutable {
        run_server(std::move(context), std::move(settings));
    }).detach();
    return RelayHandle(std::move(registry));
}

}  // namespace webhook_relay
