#pragma once
// One sender's connection as the server thread and, while it answers a
// request, one relay worker see it.
#include <atomic>
#include <cstdint>
#include <string>

#include "answer_bytes.hpp"
#include "body_budget.hpp"
#include "chunked_body.hpp"
#include "request_head.hpp"
#include "socket_io.hpp"

namespace webhook_relay {

struct Connection {
    enum class Phase { head, body, writing, with_worker, linger, closing };

    explicit Connection(NativeSocket s) : socket(s) {}

    const NativeSocket socket;
    Phase phase = Phase::head;
    Deadline deadline{};
    // Received and not yet used; may hold pipelined requests.
    std::string input;
    std::size_t scanned = 0;

    // The request being read.
    std::string method;
    std::string target;
    std::string body;
    BodyFraming body_framing = BodyFraming::none;
    std::uint64_t body_left = 0;
    ChunkedBody chunked;
    bool holds_place = false;
    // Its body's share of the budget, handed on with the request.
    BodyAllowance allowance;
    bool marked_test = false;
    bool marked_cloud = false;
    // How its answer goes on the wire.
    Framing framing{11, false, false};

    // An answer the server thread writes itself, and what follows it.
    std::string output;
    std::size_t output_sent = 0;
    Phase after_output = Phase::closing;
    // Read and thrown away while lingering before the close.
    std::size_t drained = 0;

    // Hand-overs to a worker, counted by the server thread, and hand-backs,
    // counted by the worker as the very last thing it does with the
    // connection. Only when they agree may the server thread free it or act
    // on its deadline without an event; until then it may still be reading
    // what the worker left, in `after_worker` and `deadline`.
    std::uint64_t handovers = 0;
    std::atomic<std::uint64_t> handbacks{0};
    Phase after_worker = Phase::closing;

    bool worker_done() const { return handbacks.load(std::memory_order_acquire) == handovers; }
};

}  // namespace webhook_relay
