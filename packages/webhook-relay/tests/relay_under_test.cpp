/*
 * Starts a relay on a free port for a test and hands back its handle, the real port and the
 * captured log, once the relay reports that it listens.
 */
#include "relay_under_test.hpp"

#include <chrono>
#include <future>
#include <stdexcept>

#include "http_probe.hpp"

namespace relay_test {

void LogCapture::add(std::string_view line) {
    std::lock_guard guard(lock_);
    lines_.emplace_back(line);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard guard(lock_);
    return lines_;
}

RelayUnderTest start_test_relay(webhook_relay::RelayConfig config) {
    auto log = std::make_shared<LogCapture>();
    // Shared with the callback, so a relay that reports after the wait has given up still has a
    // promise to fulfil.
    auto listening = std::make_shared<std::promise<std::uint16_t>>();
    auto bound = listening->get_future();
    config.port = 0;
    config.log = [log](std::string_view line) { log->add(line); };
    config.on_listening = [listening](std::uint16_t port) { listening->set_value(port); };
    auto handle = webhook_relay::launch_relay(std::move(config));
    if (bound.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        throw std::runtime_error("relay did not start listening");
    }
    return RelayUnderTest{std::move(handle), bound.get(), std::move(log)};
}

int register_over_http(std::uint16_t relay_port, std::string_view slug, std::uint16_t game_port) {
    // The slug goes in unescaped, so a quote or backslash in it changes the JSON.
    const std::string body = "{\"slug\":\"" + std::string(slug) + "\",\"port\":" + std::to_string(game_port) + "}";
    const auto answer = round_trip(relay_port, request("POST", "/register", body));
    // Status 0 stands for no answer at all.
    return answer ? answer->status : 0;
}

}  // namespace relay_test
