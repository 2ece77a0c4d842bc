#pragma once
// A game's webhook endpoint on 127.0.0.1 for forwarding tests: records what
// arrives and answers as told, late, or never.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace relay_test {

struct GameBehaviour {
    int status = 200;
    std::chrono::milliseconds delay{0};
    std::size_t answered_at_once = 0;  // requests, counted over all connections, before `delay` applies
    bool answers = true;
    std::string body{};
    std::string raw_answer{};         // sent verbatim instead, when not empty
    bool close_after_answer = false;  // without saying so in the answer
    // Requests answered on each connection; the next one is read whole and
    // its connection closed without an answer. Nothing: no such limit.
    std::optional<std::size_t> answers_per_connection{};
};

struct ReceivedRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

class LoopbackGame {
public:
    explicit LoopbackGame(GameBehaviour behaviour);
    ~LoopbackGame();
    LoopbackGame(const LoopbackGame&) = delete;
    LoopbackGame& operator=(const LoopbackGame&) = delete;

    std::uint16_t port() const { return port_; }
    std::vector<ReceivedRequest> received() const;
    std::size_t connections_accepted() const;
    std::size_t connections_open() const;

private:
    void accept_loop();
    void serve(int fd);

    GameBehaviour behaviour_;
    int listener_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex lock_;
    std::vector<ReceivedRequest> received_;
    std::vector<int> connections_;
    std::size_t open_ = 0;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
    std::thread acceptor_;
};

}  // namespace relay_test
