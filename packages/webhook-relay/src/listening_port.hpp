#pragma once
// The port the relay listens on, once it does: a test webhook is sent there.
#include <atomic>
#include <cstdint>

namespace webhook_relay {

class ListeningPort {
public:
    void set(std::uint16_t port) { port_.store(port); }
    // 0 until the relay listens.
    std::uint16_t get() const { return port_.load(); }

private:
    std::atomic<std::uint16_t> port_{0};
};

}  // namespace webhook_relay
