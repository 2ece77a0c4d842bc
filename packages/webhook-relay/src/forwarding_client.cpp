#include "forwarding_client.hpp"

#include <curl/curl.h>

#include <string>

#include "constants.hpp"

namespace webhook_relay {

namespace {

// Whether the final answer's header block is complete. Interim 1xx blocks
// end in a blank line too, but a later status line starts over.
struct Exchange {
    bool headers_done = false;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange->headers_done = false;
    } else if (line == "\r\n" || line == "\n") {
        exchange->headers_done = true;
    }
    return size * count;
}

// The game's answer body is never read: the first body bytes end the
// transfer, since only the status decides the outcome.
std::size_t on_body(char*, std::size_t, std::size_t, void*) { return 0; }

}  // namespace

struct ForwardingClient::Session {
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;

    Session() {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        // curl would otherwise hold back larger bodies for a "100 Continue"
        // that a small game server may never send.
        headers = curl_slist_append(headers, "Expect:");
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(FORWARD_CONNECT_TIMEOUT.count()));
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(FORWARD_TIMEOUT.count()));
        curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
        curl_easy_setopt(handle, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
    }
    ~Session() {
        curl_easy_cleanup(handle);
        curl_slist_free_all(headers);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
};

ForwardingClient::ForwardingClient() { curl_global_init(CURL_GLOBAL_DEFAULT); }

ForwardingClient::~ForwardingClient() = default;

std::unique_ptr<ForwardingClient::Session> ForwardingClient::take_session() {
    {
        std::lock_guard guard(idle_lock_);
        if (!idle_.empty()) {
            auto session = std::move(idle_.back());
            idle_.pop_back();
            return session;
        }
    }
    return std::make_unique<Session>();
}

void ForwardingClient::give_back(std::unique_ptr<Session> session) {
    std::lock_guard guard(idle_lock_);
    idle_.push_back(std::move(session));
}

std::optional<unsigned> ForwardingClient::post(std::uint16_t port, std::string_view target, std::string_view body) {
    auto session = take_session();
    CURL* handle = session->handle;

    // The target goes on the request line byte for byte instead of through
    // curl's url parser, which would drop a "#..." part or fold dot segments.
    const std::string origin = "http://127.0.0.1:" + std::to_string(port) + "/";
    const std::string request_target(target);
    Exchange exchange;
    curl_easy_setopt(handle, CURLOPT_URL, origin.c_str());
    curl_easy_setopt(handle, CURLOPT_REQUEST_TARGET, request_target.c_str());
    // A null pointer would make curl read the body from standard input.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.empty() ? "" : body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);

    const CURLcode result = curl_easy_perform(handle);
    // A body cut short by us, or slow after complete headers, still counts:
    // the exchange ends when the status line and headers have arrived.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    const bool answered = (result == CURLE_OK || exchange.headers_done) && status >= 200;

    curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, nullptr);
    give_back(std::move(session));
    if (!answered) return std::nullopt;
    return static_cast<unsigned>(status);
}

}  // namespace webhook_relay
