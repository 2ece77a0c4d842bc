#include "http_server.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "activity_log.hpp"
#include "answer_bytes.hpp"
#include "body_budget.hpp"
#include "clock.hpp"
#include "connection.hpp"
#include "constants.hpp"
#include "head_refusal.hpp"
#include "shed_counter.hpp"
#include "socket_events.hpp"
#include "socket_io.hpp"
#include "webhook_url.hpp"
#include "workers.hpp"

namespace webhook_relay {

namespace {

using Clock = std::chrono::steady_clock;
using Phase = Connection::Phase;

constexpr std::chrono::milliseconds ACCEPT_RETRY{50};  // after running out of descriptors
constexpr std::chrono::milliseconds LONGEST_TICK{1000};
constexpr std::chrono::milliseconds SHORTEST_TICK{10};
// A sender that keeps its socket full must not keep the server thread from
// everyone else: after this many reads its connection waits for its turn.
constexpr int READS_PER_TURN = 16;
constexpr std::size_t READ_SIZE = 64 * 1024;
constexpr int ACCEPTS_PER_TURN = 64;
// Closing with unread input makes the system send a reset, which can destroy
// the answer just written, so a closing connection drains what its sender
// still has in flight; but only this much, or a refused sender could keep
// the server thread reading a body it will never use.
constexpr std::size_t LINGER_DRAIN_LIMIT = 1024 * 1024;

constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";

// Where a step leaves a connection: ready for another step, waiting on its
// socket (armed), or out of the server thread's hands (closed, or with a worker).
enum class Next { step, wait, done };

// How often deadlines are checked: often enough that none is overrun by
// more than a quarter of itself, never busier than every 10 ms.
std::chrono::milliseconds tick_for(const HttpTimeouts& timeouts) {
    const auto shortest = std::min({timeouts.idle, timeouts.body, timeouts.write, timeouts.linger});
    return std::clamp(shortest / 4, SHORTEST_TICK, LONGEST_TICK);
}

class Server {
public:
    Server(NativeSocket listener, std::uint16_t port, std::shared_ptr<IntakeQueue> queue,
           std::shared_ptr<ActivityLog> activity, const RelayConfig& config, std::shared_ptr<StopSignal> stop)
        : listener_(listener),
          port_(port),
          queue_(std::move(queue)),
          budget_(std::make_shared<BodyBudget>(BodyBudgetLimits{BODY_BUDGET, LARGE_BODIES_BUDGET, LARGE_BODY})),
          activity_(std::move(activity)),
          log_(config.log),
          clock_(config.clock),
          timeouts_(config.timeouts),
          tick_(tick_for(config.timeouts)),
          buffer_(READ_SIZE),
          stop_(std::move(stop)) {}

    bool ready() const { return events_.ready(); }

    [[noreturn]] void run() {
        events_.watch_listener(listener_);
        std::vector<SocketEvent> reported;
        auto next_sweep = clock_() + tick_;
        for (;;) {
            events_.wait(reported, listener_paused_ ? std::min(tick_, ACCEPT_RETRY) : tick_);
            for (const auto& event : reported) {
                if (event.token) {
                    serve(*static_cast<Connection*>(event.token));
                } else {
                    accept_waiting();
                }
            }
            if (!stopped_ && stop_ && stop_->requested()) stop_listening();
            if (!stopped_ && listener_paused_ && Clock::now() >= accept_again_) {
                listener_paused_ = false;
                events_.watch_listener(listener_);
            }
            const auto now = clock_();
            if (now >= next_sweep) {
                sweep(now);
                next_sweep = now + tick_;
            }
        }
    }

private:
    void accept_waiting() {
        for (int accepted = 0; accepted < ACCEPTS_PER_TURN; ++accepted) {
            bool failed = false;
            const NativeSocket socket = accept_connection(listener_, failed);
            if (socket == NO_SOCKET) {
                // Out of descriptors or similar: wait a little instead of
                // spinning on an error that is still there.
                if (failed) pause_accepting();
                return;
            }
            try {
                auto owned = std::make_unique<Connection>(socket);
                Connection& connection = *owned;
                connection.deadline = clock_() + timeouts_.idle;
                connections_.emplace(&connection, std::move(owned));
                if (!events_.add(socket, &connection)) close_connection(connection);
            } catch (const std::exception&) {
                close_socket(socket);
            }
        }
    }

    void stop_listening() {
        if (!listener_paused_) events_.pause_listener(listener_);
        close_socket(listener_);
        stopped_ = true;
        stop_->listener_closed();
    }

    void pause_accepting() {
        events_.pause_listener(listener_);
        listener_paused_ = true;
        accept_again_ = Clock::now() + ACCEPT_RETRY;
    }

    void serve(Connection& connection) {
        // Reported after a worker armed it: the worker is done with it.
        if (connection.phase == Phase::with_worker) connection.phase = connection.after_worker;
        int reads = 0;
        try {
            while (step(connection, reads) == Next::step) {}
        } catch (const std::exception&) {
            // Out of memory for this connection's bytes: only it is lost.
            if (connection.phase != Phase::with_worker) close_connection(connection);
        }
    }

    Next step(Connection& connection, int& reads) {
        switch (connection.phase) {
            case Phase::head:
                return read_head(connection, reads);
            case Phase::body:
                return read_body(connection, reads);
            case Phase::writing:
                return flush(connection);
            case Phase::linger:
                return drain(connection, reads);
            case Phase::with_worker:
                return Next::done;
            case Phase::closing:
                break;
        }
        close_connection(connection);
        return Next::done;
    }

    Next read_head(Connection& connection, int& reads) {
        const ParseStep end = find_head_end(connection.input, connection.scanned);
        if (end.status != ParseStatus::done) {
            if (connection.input.size() > HEAD_LIMIT) return refuse(connection);
            return receive(connection, reads);
        }
        if (end.consumed > HEAD_LIMIT) return refuse(connection);
        RequestHead head;
        if (parse_request_head(std::string_view(connection.input).substr(0, end.consumed), head).status !=
            ParseStatus::done) {
            return refuse(connection);
        }

        connection.method.assign(head.method);
        connection.target.assign(head.target);
        connection.framing = Framing{head.version, head.keep_alive, head.method == "HEAD"};
        connection.body_framing = head.framing;
        connection.marked_test = head.marked_test;
        connection.marked_cloud = head.marked_cloud;
        connection.body_left = head.content_length;
        connection.body.clear();
        connection.chunked = ChunkedBody{};
        const bool expects_continue = head.expects_continue;
        // Decided while the head's views still point into the input.
        std::optional<Answer> refusal = refusal_at_head(head, port_);
        connection.input.erase(0, end.consumed);
        connection.scanned = 0;

        if (refusal) return refuse_unread(connection, std::move(*refusal));
        if (!admit(connection)) return shed(connection);
        if (connection.body_framing == BodyFraming::none) return hand_over(connection);
        enter(connection, Phase::body);
        // The sender learns only now, once a place is held, that its body
        // is wanted; a shed request is refused before it is sent.
        if (expects_continue) return write(connection, std::string(CONTINUE), Phase::body);
        return Next::step;
    }

    // A queue place, and for a body of declared length that length from the
    // budget, are taken before a byte of the body is read, so a shed
    // request's body is never read at all. A chunked body takes from the
    // budget as it grows.
    bool admit(Connection& connection) {
        if (!queue_->try_reserve()) return false;
        connection.holds_place = true;
        connection.allowance = BodyAllowance(budget_);
        if (connection.body_framing == BodyFraming::length && !connection.allowance.grow_to(connection.body_left)) {
            drop_request(connection);
            return false;
        }
        return true;
    }

    Next read_body(Connection& connection, int& reads) {
        if (connection.body_framing == BodyFraming::chunked) {
            // Room for whatever the input could add, before it is added:
            // past the budget the body is refused, not held.
            if (!make_room(connection.body, connection.body.size() + connection.input.size(), BODY_LIMIT,
                           connection.allowance)) {
                return shed(connection);
            }
            const ParseStep step = connection.chunked.feed(connection.input, connection.body);
            if (step.status == ParseStatus::error) return refuse(connection);
            connection.input.erase(0, step.consumed);
            if (connection.body.size() > BODY_LIMIT) return refuse_unread(connection, body_too_large());
            if (step.status == ParseStatus::done) return hand_over(connection);
            return receive(connection, reads);
        }
        const auto take =
            static_cast<std::size_t>(std::min<std::uint64_t>(connection.body_left, connection.input.size()));
        // The declared length is within the allowance taken at the head; the
        // body grows toward it only as its bytes arrive.
        const auto declared = static_cast<std::size_t>(connection.body.size() + connection.body_left);
        if (!make_room(connection.body, connection.body.size() + take, declared, connection.allowance)) {
            return shed(connection);
        }
        connection.body.append(connection.input, 0, take);
        connection.input.erase(0, take);
        connection.body_left -= take;
        if (connection.body_left == 0) return hand_over(connection);
        return receive(connection, reads);
    }

    // More bytes for a request that is not complete yet. A connection that
    // closes or fails now leaves nobody waiting for an answer, and half a
    // webhook must not reach a game.
    Next receive(Connection& connection, int& reads) {
        if (reads == READS_PER_TURN) return wait_for(connection, Interest::read);
        ++reads;
        const long got = receive_now(connection.socket, buffer_.data(), buffer_.size());
        if (got > 0) {
            connection.input.append(buffer_.data(), static_cast<std::size_t>(got));
            return Next::step;
        }
        if (got == NOTHING_YET) return wait_for(connection, Interest::read);
        close_connection(connection);
        return Next::done;
    }

    Next hand_over(Connection& connection) {
        IncomingRequest request{
            std::move(connection.method), std::move(connection.target), std::move(connection.body),
            Responder([this, &connection](Answer answer) { answer_from_worker(connection, answer); }),
            connection.marked_test, connection.marked_cloud, std::move(connection.allowance)};
        connection.holds_place = false;
        connection.phase = Phase::with_worker;
        ++connection.handovers;
        queue_->push_reserved(std::move(request));
        return Next::done;
    }

    // On the worker's thread. The worker sends its answer itself: the
    // server thread is spared the work, and only the connection goes back.
    void answer_from_worker(Connection& connection, const Answer& answer) {
        const NativeSocket socket = connection.socket;
        bool sent = false;
        try {
            sent = send_within(socket, answer_bytes(answer, connection.framing), timeouts_.write);
        } catch (const std::exception&) {
            // No memory for the answer: the connection goes, it must not be lost.
        }
        Interest interest = Interest::read;
        if (!sent) {
            // An answer that cannot be delivered is dropped with its connection.
            connection.after_worker = Phase::closing;
            connection.deadline = clock_();
            interest = Interest::write;
        } else if (connection.framing.keep_alive) {
            connection.after_worker = Phase::head;
            connection.deadline = clock_() + timeouts_.idle;
            // Pipelined requests already read wait for no more input; a
            // connection that can take bytes is reported at once.
            if (!connection.input.empty()) interest = Interest::write;
        } else {
            shutdown_sending(socket);
            connection.after_worker = Phase::linger;
            connection.deadline = clock_() + timeouts_.linger;
        }
        events_.arm(socket, &connection, interest);
        connection.handbacks.fetch_add(1, std::memory_order_release);
    }

    // Answers from the server thread itself: shed and unreadable requests,
    // and the interim "100 Continue".
    Next write(Connection& connection, std::string bytes, Phase after) {
        connection.output = std::move(bytes);
        connection.output_sent = 0;
        connection.after_output = after;
        enter(connection, Phase::writing);
        return Next::step;
    }

    Next flush(Connection& connection) {
        while (connection.output_sent < connection.output.size()) {
            const long sent =
                send_now(connection.socket, std::string_view(connection.output).substr(connection.output_sent));
            if (sent < 0) {
                close_connection(connection);
                return Next::done;
            }
            if (sent == 0) return wait_for(connection, Interest::write);
            connection.output_sent += static_cast<std::size_t>(sent);
        }
        connection.output.clear();
        enter(connection, connection.after_output);
        return Next::step;
    }

    // Refused for want of a queue place or of room in the body budget, at
    // the head or as a chunked body outgrows what is left.
    Next shed(Connection& connection) {
        if (auto line = shed_.record()) log_(*line);
        const Answer overloaded = text_answer(503, "overloaded");
        // The unread body would be taken for the next request: a shed
        // request with a body ends its connection.
        if (connection.body_framing != BodyFraming::none) {
            return refuse_unread(connection, overloaded, DeliveryOutcome::shed);
        }
        record_unread(connection, DeliveryOutcome::shed, 503);
        return write(connection, answer_bytes(overloaded, connection.framing),
                     connection.framing.keep_alive ? Phase::head : Phase::linger);
    }

    // The body was not read, or not all of it: its declared length, or what
    // arrived of a chunked one, stands for its size.
    void record_unread(const Connection& connection, DeliveryOutcome outcome, unsigned status) {
        if (!std::string_view(connection.target).starts_with(WEBHOOK_PREFIX)) return;
        const WebhookUrl parts = split_webhook_url(connection.target);
        const std::uint64_t size =
            connection.body_framing == BodyFraming::length ? connection.body_left : connection.body.size();
        activity_->record({parts.game, parts.event_name, size, outcome, status, 0, std::chrono::microseconds{0}});
    }

    // Refused with its body unread, or read only in part: whatever of it
    // follows is not taken for a request, and the connection ends.
    Next refuse_unread(Connection& connection, Answer answer, DeliveryOutcome outcome = DeliveryOutcome::refused) {
        record_unread(connection, outcome, answer.status);
        drop_request(connection);
        connection.framing.keep_alive = false;
        connection.input.clear();
        return write(connection, answer_bytes(answer, connection.framing), Phase::linger);
    }

    Next refuse(Connection& connection) {
        drop_request(connection);
        connection.framing = Framing{11, false, false};
        // Whatever else it sent is not read as requests.
        connection.input.clear();
        return write(connection, answer_bytes(text_answer(400, "bad request"), connection.framing), Phase::linger);
    }

    // The connection is half-closed and drained before it is closed, for a
    // short while and a bounded amount.
    Next drain(Connection& connection, int& reads) {
        for (;;) {
            if (reads == READS_PER_TURN) return wait_for(connection, Interest::read);
            ++reads;
            const long got = receive_now(connection.socket, buffer_.data(), buffer_.size());
            if (got > 0) {
                connection.drained += static_cast<std::size_t>(got);
                if (connection.drained <= LINGER_DRAIN_LIMIT) continue;
            } else if (got == NOTHING_YET) {
                return wait_for(connection, Interest::read);
            }
            close_connection(connection);
            return Next::done;
        }
    }

    void enter(Connection& connection, Phase phase) {
        connection.phase = phase;
        const auto now = clock_();
        switch (phase) {
            case Phase::head:
                connection.deadline = now + timeouts_.idle;
                break;
            case Phase::body:
                connection.deadline = now + timeouts_.body;
                break;
            case Phase::writing:
                connection.deadline = now + timeouts_.write;
                break;
            case Phase::linger:
                shutdown_sending(connection.socket);
                connection.deadline = now + timeouts_.linger;
                break;
            case Phase::with_worker:
            case Phase::closing:
                break;
        }
    }

    Next wait_for(Connection& connection, Interest interest) {
        events_.arm(connection.socket, &connection, interest);
        return Next::wait;
    }

    // However a request ends before it reaches a worker, the queue place
    // and the share of the budget it still holds are given back, or they
    // would shrink for the rest of the run; and its body goes at once.
    void drop_request(Connection& connection) {
        connection.allowance.release();
        connection.body = std::string();
        if (!connection.holds_place) return;
        connection.holds_place = false;
        queue_->cancel_reservation();
    }

    void close_connection(Connection& connection) {
        drop_request(connection);
        events_.remove(connection.socket);
        close_socket(connection.socket);
        connection.phase = Phase::closing;
        const auto found = connections_.find(&connection);
        auto owned = std::move(found->second);
        connections_.erase(found);
        // A worker that has just handed it back may still be counting the
        // hand-back; it is freed once the count is in.
        if (!owned->worker_done()) graveyard_.push_back(std::move(owned));
    }

    // Ends connections past their deadline, which no socket report would
    // ever end: a sender that went quiet mid-request, or an idle keep-alive.
    void sweep(Clock::time_point now) {
        for (const auto& [key, owned] : connections_) {
            Connection& connection = *owned;
            if (connection.phase == Phase::with_worker) {
                if (!connection.worker_done()) continue;
                connection.phase = connection.after_worker;
            }
            if (now >= connection.deadline) expired_.push_back(&connection);
        }
        for (Connection* connection : expired_) close_connection(*connection);
        expired_.clear();
        std::erase_if(graveyard_,
                      [](const std::unique_ptr<Connection>& connection) { return connection->worker_done(); });
    }

    const NativeSocket listener_;
    // The port actually bound, which a request's Host must name.
    const std::uint16_t port_;
    const std::shared_ptr<IntakeQueue> queue_;
    // Shared with the workers, which give a body's share back once done.
    const std::shared_ptr<BodyBudget> budget_;
    const std::shared_ptr<ActivityLog> activity_;
    const LogLine log_;
    // Deadlines follow it; tests move it by hand.
    const MonotonicClock clock_;
    const HttpTimeouts timeouts_;
    const std::chrono::milliseconds tick_;
    SocketEvents events_;
    ShedCounter shed_;
    std::vector<char> buffer_;
    std::unordered_map<Connection*, std::unique_ptr<Connection>> connections_;
    std::vector<Connection*> expired_;
    std::vector<std::unique_ptr<Connection>> graveyard_;
    bool listener_paused_ = false;
    Clock::time_point accept_again_{};
    const std::shared_ptr<StopSignal> stop_;
    bool stopped_ = false;
};

}  // namespace

void run_server(RelayContext context, const RelayConfig& config, std::shared_ptr<StopSignal> stop) {
    // Whatever way this returns, nothing listens any more.
    struct NothingListens {
        std::shared_ptr<StopSignal> stop;
        ~NothingListens() {
            if (stop) stop->listener_closed();
        }
    } nothing_listens_on_return{stop};
    std::string error;
    const NativeSocket listener = listen_loopback(config.port, error);
    if (listener == NO_SOCKET) {
        config.log("[webhook-router] failed to bind port " + std::to_string(config.port) + ": " + error);
        return;
    }
    const std::uint16_t bound = bound_port(listener);
    config.log("[webhook-router] listening on http://127.0.0.1:" + std::to_string(bound));

    auto queue = std::make_shared<IntakeQueue>(REQUEST_QUEUE_CAPACITY);
    Server server(listener, bound, queue, context.activity, config, std::move(stop));
    if (!server.ready()) {
        close_socket(listener);
        return;
    }
    try {
        start_workers(queue, std::make_shared<const RelayContext>(std::move(context)));
    } catch (const std::system_error&) {
        queue->close();
        close_socket(listener);
        return;
    }
    if (config.on_listening) config.on_listening(bound);
    server.run();
}

}  // namespace webhook_relay
