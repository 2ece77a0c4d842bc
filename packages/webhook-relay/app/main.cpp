// Runs the relay on its own, for benchmarks and for trying games without
// the launcher:  webhook-relay [--port N]
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "webhook_relay/relay.hpp"

int main(int argc, char** argv) {
    webhook_relay::RelayOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), options.port);
            if (ec == std::errc() && end == value.data() + value.size()) continue;
        }
        std::fprintf(stderr, "usage: webhook-relay [--port N]\n");
        return 2;
    }
    webhook_relay::start_relay(options);
    // The relay's threads are detached and serve until the process is ended.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}
