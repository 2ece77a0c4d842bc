#include <utility>  // before Asio: Boost 1.74 misses it under C++20 on g++ 12

#include "http_server.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <array>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "answer_bytes.hpp"
#include "constants.hpp"
#include "request_body.hpp"
#include "shed_counter.hpp"
#include "socket_io.hpp"
#include "workers.hpp"

namespace webhook_relay {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

#ifdef _WIN32
// Windows' SO_REUSEADDR would let this bind a port another program listens
// on and share its connections; exclusive use refuses the port as Linux does.
using address_use = asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
#else
// A restarted launcher may bind again while old connections linger in TIME_WAIT.
using address_use = asio::socket_base::reuse_address;
#endif

// Limits of the HTTP side only; none of them decides a relay outcome.
constexpr std::chrono::seconds IDLE_TIMEOUT{60};     // keep-alive wait plus header
constexpr std::chrono::seconds BODY_TIMEOUT{30};     // whole body, once admitted
constexpr std::chrono::seconds WRITE_TIMEOUT{30};    // a peer that stops reading
constexpr std::chrono::seconds LINGER_TIMEOUT{2};    // draining before a close
constexpr std::chrono::milliseconds ACCEPT_RETRY{50};  // after running out of descriptors
constexpr std::uint32_t HEADER_LIMIT = 16 * 1024;

struct Intake {
    std::shared_ptr<IntakeQueue> queue;
    ShedCounter shed;
    LogLine log;
};

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, Intake& intake) : stream_(std::move(socket)), intake_(intake) {}

    // However a connection ends (error, time-out, a throwing handler), a
    // queue place it still holds is given back, or the queue would shrink
    // for the rest of the run.
    ~Connection() {
        if (holds_place_) intake_.queue->cancel_reservation();
    }

    void start() { read_header(); }

private:
    void read_header() {
        parser_.emplace();
        parser_->header_limit(HEADER_LIMIT);
        // No size limit on bodies. Boost 1.74 compares a length against an
        // empty limit as exceeded, so "none" is written as the largest value.
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        stream_.expires_after(IDLE_TIMEOUT);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->on_header(ec); });
    }

    void on_header(beast::error_code ec) {
        if (ec) return on_read_failure(ec);
        if (!intake_.queue->try_reserve()) return shed();
        holds_place_ = true;

        if (parser_->is_done()) return hand_over();
        const auto expect = parser_->get()[http::field::expect];
        if (beast::iequals(expect, "100-continue")) {
            // The sender learns only now, once a place is held, that its
            // body is wanted; a shed request is refused before it is sent.
            auto interim = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            stream_.expires_after(WRITE_TIMEOUT);
            http::async_write(stream_, *interim, [self = shared_from_this(), interim](beast::error_code ec, std::size_t) {
                if (ec) return self->close();
                self->read_body();
            });
            return;
        }
        read_body();
    }

    void read_body() {
        stream_.expires_after(BODY_TIMEOUT);
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
            // A body that never completes is not handed on: half a webhook
            // must not reach a game, and a vanished sender awaits no answer.
            if (ec) return self->close();
            self->hand_over();
        });
    }

    void hand_over() {
        // A worker always answers within the forwarding time-outs; no
        // deadline runs while the request is with it.
        stream_.expires_never();
        auto& message = parser_->get();
        version_ = message.version();
        keep_alive_ = message.keep_alive();
        head_ = message.method() == http::verb::head;

        std::optional<std::string> host;
        if (const auto found = message.find(http::field::host); found != message.end()) {
            host = std::string(found->value());
        }
        auto self = shared_from_this();
        holds_place_ = false;
        Responder responder([self](Answer answer) { self->answer_from_worker(answer); });
        intake_.queue->push_reserved(IncomingRequest{std::string(message.method_string()), std::string(message.target()),
                                                     std::move(host), std::move(message.body()), std::move(responder)});
    }

    void shed() {
        if (auto line = intake_.shed.record()) intake_.log(*line);
        auto& message = parser_->get();
        version_ = message.version();
        head_ = message.method() == http::verb::head;
        // The unread body would be taken for the next request: a shed
        // request with a body ends its connection.
        keep_alive_ = message.keep_alive() && parser_->is_done();
        write(text_answer(503, "overloaded"));
    }

    void on_read_failure(beast::error_code ec) {
        const bool peer_gone = ec == http::error::end_of_stream || ec == beast::error::timeout ||
                               ec == http::error::partial_message || ec == asio::error::connection_reset ||
                               ec == asio::error::eof;
        if (peer_gone) return close();
        version_ = 11;
        keep_alive_ = false;
        head_ = false;
        write(text_answer(400, "bad request"));
    }

    Framing framing() const { return Framing{version_, keep_alive_, head_}; }

    // Answers from the server thread: shed and unreadable requests.
    void write(const Answer& answer) {
        auto bytes = std::make_shared<std::string>(answer_bytes(answer, framing()));
        stream_.expires_after(WRITE_TIMEOUT);
        asio::async_write(stream_, asio::buffer(*bytes),
                          [self = shared_from_this(), bytes, keep_alive = keep_alive_](beast::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              self->after_answer(keep_alive);
                          });
    }

    // The worker that handled the request sends its answer itself: the
    // connection waits for nothing else meanwhile, and the server thread is
    // spared the work. Only reading on is handed back.
    void answer_from_worker(const Answer& answer) {
        const bool sent = send_within(stream_.socket().native_handle(), answer_bytes(answer, framing()), WRITE_TIMEOUT);
        asio::post(stream_.get_executor(), [self = shared_from_this(), sent, keep_alive = keep_alive_] {
            // An answer that cannot be delivered is dropped with its connection.
            if (!sent) return self->close();
            self->after_answer(keep_alive);
        });
    }

    void after_answer(bool keep_alive) {
        if (keep_alive) return read_header();
        linger();
    }

    // Closing with unread input makes the kernel send a reset, which can
    // destroy the answer just written; half-close and drain first.
    void linger() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.expires_after(LINGER_TIMEOUT);
        drain();
    }

    void drain() {
        stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->close();
            self->drain();
        });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    Intake& intake_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<RequestBody>> parser_;
    unsigned version_ = 11;
    bool keep_alive_ = false;
    bool head_ = false;
    bool holds_place_ = false;
    std::array<char, 1024> scratch_{};
};

class Listener {
public:
    Listener(asio::io_context& io, tcp::acceptor acceptor, Intake& intake)
        : io_(io), acceptor_(std::move(acceptor)), retry_(io), intake_(intake) {}

    void accept() {
        acceptor_.async_accept(io_, [this](beast::error_code ec, tcp::socket socket) {
            if (ec) {
                // Out of descriptors or similar: wait a little instead of
                // spinning on an error that is still there.
                retry_.expires_after(ACCEPT_RETRY);
                retry_.async_wait([this](beast::error_code) { accept(); });
                return;
            }
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            std::make_shared<Connection>(std::move(socket), intake_)->start();
            accept();
        });
    }

private:
    asio::io_context& io_;
    tcp::acceptor acceptor_;
    asio::steady_timer retry_;
    Intake& intake_;
};

std::optional<tcp::acceptor> bind_acceptor(asio::io_context& io, std::uint16_t port, beast::error_code& ec) {
    tcp::acceptor acceptor(io);
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(address_use(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::nullopt;
    return acceptor;
}

}  // namespace

void run_server(RelayContext context, ServerSettings settings) {
    asio::io_context io(1);
    beast::error_code ec;
    auto acceptor = bind_acceptor(io, settings.port, ec);
    if (!acceptor) {
        settings.log("[webhook-router] failed to bind port " + std::to_string(settings.port) + ": " + ec.message());
        return;
    }
    const std::uint16_t bound = acceptor->local_endpoint().port();
    settings.log("[webhook-router] listening on http://127.0.0.1:" + std::to_string(bound));

    context.port = bound;
    Intake intake{std::make_shared<IntakeQueue>(REQUEST_QUEUE_CAPACITY), ShedCounter{}, settings.log};
    try {
        start_workers(intake.queue, std::make_shared<const RelayContext>(std::move(context)));
    } catch (const std::system_error&) {
        intake.queue->close();
        return;
    }
    if (settings.on_listening) settings.on_listening(bound);

    Listener listener(io, std::move(*acceptor), intake);
    listener.accept();
    for (;;) {
        try {
            io.run();
            break;
        } catch (const std::exception&) {
            // Only the connection whose handler threw is lost (its last
            // reference went with the handler); everyone else is served on.
        }
    }
    intake.queue->close();
}

}  // namespace webhook_relay
