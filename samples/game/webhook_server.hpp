#pragma once
// A minimal HTTP/1.1 server on 127.0.0.1 that accepts the relay's webhook
// deliveries: POST /webhook/<event path> with a JSON body.
#include <cstdint>
#include <functional>
#include <string>

namespace sample {

struct Webhook {
    std::string event;  // the event path after "/webhook/", query included
    std::string body;
};

class WebhookServer {
public:
    using Handler = std::function<void(const Webhook&)>;

    explicit WebhookServer(Handler on_webhook) : on_webhook_(std::move(on_webhook)) {}
    WebhookServer(const WebhookServer&) = delete;
    WebhookServer& operator=(const WebhookServer&) = delete;

    // Binds an ephemeral port and serves on a detached thread for the rest of
    // the process. Returns an error text, empty on success.
    std::string start();
    std::uint16_t port() const { return port_; }

private:
    void serve(int listen_fd);
    void answer(int fd);

    Handler on_webhook_;
    std::uint16_t port_ = 0;
};

}  // namespace sample
