#pragma once
// Keeps the game registered with the launcher's relay: registers at once,
// renews every 10 s (the relay forgets a game after 30 s), unregisters on stop.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sample {

struct RelayAddress {
    std::uint16_t port = 9870;
};

// POSTs a JSON body to the relay on 127.0.0.1; returns the status, 0 when unreachable.
int post_to_relay(const RelayAddress& relay, const std::string& path, const std::string& json);

class RelayRegistration {
public:
    using StatusHandler = std::function<void(const std::string&)>;
    static constexpr std::chrono::seconds kRenewEvery{10};

    RelayRegistration(RelayAddress relay, std::string slug, std::uint16_t game_port, StatusHandler on_status);
    ~RelayRegistration();

    void start();
    void stop();

private:
    void run();
    void report(const std::string& status);

    RelayAddress relay_;
    std::string slug_;
    std::uint16_t game_port_;
    StatusHandler on_status_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::string last_status_;
    std::thread thread_;
};

}  // namespace sample
