/*
 * Starts a relay and gives out the handle that controls it. launch_relay builds the registry,
 * activity log, stop signal and port holder, then shares them between a detached server thread and
 * the handle through shared pointers. The handle's methods read or signal those shared objects and
 * never touch the thread itself, so neither side depends on the other staying alive.
 */
#include "webhook_relay/relay.hpp"

#include <algorithm>
#include <thread>

#include "activity_log.hpp"
#include "forwarding_client.hpp"
#include "game_registry.hpp"
#include "http_server.hpp"
#include "launch_relay.hpp"
#include "listening_port.hpp"
#include "stop_signal.hpp"
#include "sweeper.hpp"
#include "test_sender.hpp"

namespace webhook_relay {

namespace {
// Longer than the server thread's longest wait between two looks at the signal.
constexpr std::chrono::seconds STOP_WAIT{3};
}  // namespace

RelayHandle::RelayHandle(std::shared_ptr<GameRegistry> registry, std::shared_ptr<ActivityLog> activity,
                         std::shared_ptr<StopSignal> stop, std::shared_ptr<ListeningPort> listening)
    : registry_(std::move(registry)),
      activity_(std::move(activity)),
      stop_(std::move(stop)),
      listening_(std::move(listening)) {}

std::vector<std::string> RelayHandle::registered_slugs() const { return registry_->registered_slugs(); }

ActivitySnapshot RelayHandle::recent_activity() const {
    auto registered = registry_->registered_slugs();
    // The binary search below needs sorted slugs.
    std::ranges::sort(registered);
    ActivitySnapshot snapshot = activity_->snapshot();
    // A dropped game keeps its tally for a while, but only running games are shown.
    std::erase_if(snapshot.games, [&registered](const GameActivity& game) {
        return !std::ranges::binary_search(registered, game.slug);
    });
    return snapshot;
}

void RelayHandle::stop() const {
    // The request must come first, since the wait is for the server to act on it.
    stop_->request();
    stop_->wait_closed(STOP_WAIT);
}

std::optional<KeptWebhook> RelayHandle::kept_webhook(std::uint64_t id) const { return activity_->kept_webhook(id); }

void RelayHandle::forget_kept_bodies() const { activity_->forget_kept_bodies(); }

TestSend RelayHandle::send_test(std::string_view slug, std::string_view event_path, std::string_view body) const {
    // After stop() the port may belong to someone else.
    const std::uint16_t port = stop_->requested() ? 0 : listening_->get();
    return post_test_webhook(port, slug, event_path, body);
}

TestSend RelayHandle::send_cloud(std::string_view slug, std::string_view event_path, std::string_view body) const {
    const std::uint16_t port = stop_->requested() ? 0 : listening_->get();
    return post_test_webhook(port, slug, event_path, body, SendMark::cloud);
}

RelayHandle start_relay() { return start_relay(RelayOptions{}); }

RelayHandle start_relay(const RelayOptions& options) {
    RelayConfig config;
    // Assigns only the RelayOptions part; the clock, timeouts, sweep interval and other
    // RelayConfig members keep their defaults.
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
        // The client is captured by value, so it lives as long as any copy of this function and
        // all copies post through the same one.
        deliver = [client](std::uint16_t port, std::string_view target, std::string_view body) {
            return client->post(port, target, body);
        };
    }
    // registry and activity are copied here, not moved, because the handle returned at the end
    // needs them too.
    RelayContext context{registry, std::move(deliver), activity};
    auto stop = std::make_shared<StopSignal>();
    auto listening = std::make_shared<ListeningPort>();
    // Wraps the caller's callback so that the port is stored before the caller hears of it. A test
    // send made from inside that callback therefore already finds the port set.
    config.on_listening = [listening, told = std::move(config.on_listening)](std::uint16_t port) {
        listening->set(port);
        if (told) told(port);
    };
    // Nothing joins this thread, so it owns all it uses: context and config are moved in, after
    // the last change to config, and stop is copied because the handle keeps one as well. The
    // lambda is mutable so that it can move its captures on to run_server.
    std::thread([context = std::move(context), config = std::move(config), stop]() mutable {
        run_server(std::move(context), config, std::move(stop));
    }).detach();
    return RelayHandle(std::move(registry), std::move(activity), std::move(stop), std::move(listening));
}

}  // namespace webhook_relay
