#pragma once
// A relay on an ephemeral port with its log lines captured, so tests can run
// next to a launcher that holds the real port.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "launch_relay.hpp"

namespace relay_test {

// Shared with the relay's threads, which outlive any one test.
class LogCapture {
public:
    void add(std::string_view line);
    std::vector<std::string> lines() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

struct RelayUnderTest {
    webhook_relay::RelayHandle handle;
    std::uint16_t port;
    std::shared_ptr<LogCapture> log;
};

// Waits until the relay listens. `config.port` is ignored: always port 0.
RelayUnderTest start_test_relay(webhook_relay::RelayConfig config = {});

// POSTs a registration body; gives the answer status.
int register_over_http(std::uint16_t relay_port, std::string_view slug, std::uint16_t game_port);

}  // namespace relay_test
