#pragma once
// How long the relay's HTTP side waits on a sender. None of them decides a
// relay outcome; they only end connections that stopped making progress.
#include <chrono>

namespace webhook_relay {

struct HttpTimeouts {
    std::chrono::milliseconds idle{std::chrono::seconds(60)};   // keep-alive wait plus the head
    std::chrono::milliseconds body{std::chrono::seconds(30)};   // the whole body, once admitted
    std::chrono::milliseconds write{std::chrono::seconds(30)};  // a peer that stops reading
    std::chrono::milliseconds linger{std::chrono::seconds(2)};  // draining before a close
};

}  // namespace webhook_relay
