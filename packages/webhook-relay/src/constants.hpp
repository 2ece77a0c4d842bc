#pragma once
// The relay's fixed numbers. None of them is a setting: games and the tools
// that send webhooks are built against exactly these.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace webhook_relay {

inline constexpr std::size_t WORKER_COUNT = 24;
inline constexpr std::size_t REQUEST_QUEUE_CAPACITY = 2048;
inline constexpr std::uint64_t SHED_LOG_EVERY = 100;
// Far above any real webhook or registration; a larger body is refused
// unread (413), so no sender can make the relay hold more than this.
inline constexpr std::uint64_t BODY_LIMIT = 16 * 1024 * 1024;
// All the bodies being read or waiting for a worker, together. Webhooks are
// small JSON, a few KiB at most; this still lets every queue place and
// every worker hold a 31 KiB one at once, so only an attack meets it.
inline constexpr std::uint64_t BODY_BUDGET = 64 * 1024 * 1024;
// Bodies above LARGE_BODY take from only half of the budget: room for two at
// the ceiling at once, while a handful of senders announcing huge bodies
// still leaves every queue place 15 KiB for a webhook.
inline constexpr std::uint64_t LARGE_BODY = 64 * 1024;
inline constexpr std::uint64_t LARGE_BODIES_BUDGET = BODY_BUDGET / 2;

inline constexpr std::chrono::seconds SWEEP_INTERVAL{10};
inline constexpr std::chrono::seconds ENTRY_LIFETIME{30};

inline constexpr std::chrono::milliseconds FORWARD_CONNECT_TIMEOUT{250};
inline constexpr std::chrono::milliseconds FORWARD_TIMEOUT{250};
inline constexpr std::size_t FORWARD_IDLE_CONNECTIONS = 24;

}  // namespace webhook_relay
