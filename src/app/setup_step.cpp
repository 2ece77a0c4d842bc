#include "app/setup_step.hpp"

#include <memory>
#include <thread>

#include <webhook_relay/relay.hpp>

#include "commands/throttled_signal.hpp"
#include "commands/updater.hpp"
#include "install/staged_switch.hpp"

namespace zandori::app {

namespace {

// At most four events a second: the page reads the whole snapshot on each.
constexpr std::chrono::milliseconds activity_event_interval{250};
// A session's start and end are seen this late at most (the relay itself
// drops a silent game only after 30 to 40 s).
constexpr std::chrono::milliseconds playtime_look_interval{5000};
// What a crash of the launcher can lose of a running session.
constexpr std::chrono::seconds playtime_save_interval{60};

}  // namespace

Result<void> setup_step(SharedState& state, commands::CommandTable& table, EventEmitter& events,
                        std::uint16_t relay_port) {
    // Before the page can ask what is installed: a program whose update was
    // cut short is whole again, in the version its record names.
    install::recover_interrupted_installs();
    if (auto registered = commands::register_updater(table, update::compiled_settings()); !registered) {
        return registered;
    }
    // Shared with the relay's threads, which live as long as the process.
    auto activity_event = std::make_shared<commands::ThrottledSignal>(
        activity_event_interval, [] { return std::chrono::steady_clock::now(); },
        [](std::chrono::steady_clock::duration pause) { std::this_thread::sleep_for(pause); },
        [&events] { events.emit("relay-activity", nlohmann::ordered_json::object()); });
    webhook_relay::RelayOptions options;
    options.port = relay_port;
    options.on_activity = [activity_event] { activity_event->notify(); };
    // The relay binds its port on its own threads; a port already taken leaves
    // the launcher running without a relay.
    state.relay = webhook_relay::start_relay(options);
    state.playtime = std::make_shared<commands::PlaytimeWatch>(
        std::make_shared<commands::PlaytimeTracker>([] { return std::chrono::system_clock::now(); },
                                                    playtime_save_interval),
        [relay = *state.relay] { return relay.registered_slugs(); }, playtime_look_interval);
    return {};
}

}  // namespace zandori::app
