/*
 * Plays one scripted reply per loopback connection, so a test can break a download at a chosen
 * byte and read what the client asks for next. The HTTP listener passes a request head to
 * answer(), which records it, picks the script by order of arrival, sends the header and leaves
 * the body range to send_body(). Test threads steer and watch the same run through the hold and
 * the counters, so the state that changes during a run is read and written under lock_.
 */
#include "package_server.hpp"

#include "test_socket.hpp"

#include <algorithm>
#include <chrono>

namespace fixtures {
namespace {

using Clock = std::chrono::steady_clock;
// A fixture never waits on a client longer than this, so a client that
// neither reads nor leaves cannot hold the listener for ever.
constexpr auto patience = std::chrono::seconds(10);

// The leading line break keeps "Range" from matching inside "If-Range". The 4 skips that break and
// the ": ", so for "Range" the value starts 9 characters after the match. A missing header reads
// as an empty one.
std::string field(const std::string& head, const std::string& name) {
    auto at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "";
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
}

// True once the client closed its end or the connection broke.
bool client_left(int client) {
    if (test_socket::wait_readable(client, 20) <= 0) return false;
    char byte;
    return ::recv(client, &byte, 1, 0) <= 0;
}

// The header lines that name `version`, and the If-Range text that has it serve a range.
std::pair<std::string, std::string> validator_of(Validator kind, int version) {
    const std::string etag = "\"v" + std::to_string(version) + "\"";
    // Each version changed on a day of its own.
    const std::string modified = "Sun, 0" + std::to_string(1 + version % 9) + " Nov 2026 08:49:37 GMT";
    // The fixed Date lies weeks after the latest day the line above can give, 9 November, so the
    // date counts as a strong validator.
    const std::string day_later = "Date: Tue, 15 Dec 2026 10:00:00 GMT\r\nLast-Modified: " + modified + "\r\n";
    switch (kind) {
        case Validator::strong_etag:
            return {"ETag: " + etag + "\r\n", etag};
        case Validator::weak_etag:
            // If-Range compares strongly: a weak tag never matches, the date does.
            return {"ETag: W/" + etag + "\r\n" + day_later, modified};
        case Validator::dates:
            return {day_later, modified};
        case Validator::same_second:
            // With both times equal the package could have changed again within that second, so
            // HTTP does not let this date vouch for a range.
            return {"Date: " + modified + "\r\nLast-Modified: " + modified + "\r\n", modified};
        case Validator::none:
            break;
    }
    return {"", ""};
}

}  // namespace

// http_ is also built last, so the fields answer() reads exist before the first request can call
// it.
PackageServer::PackageServer(std::vector<std::string> versions, std::vector<Connection> connections)
    : versions_(std::move(versions)),
      connections_(std::move(connections)),
      http_([this](int client, const std::string& head) { answer(client, head); }) {}

// A connection still held would keep the listener's thread busy until its client left or patience
// ran out.
PackageServer::~PackageServer() { release(); }

// Counts bytes as they are handed to the socket, so a piece whose sending failed is included.
std::size_t PackageServer::body_bytes_sent() const {
    std::lock_guard lock(lock_);
    return sent_;
}

std::vector<std::string> PackageServer::requests() const {
    std::lock_guard lock(lock_);
    return requests_;
}

void PackageServer::hold_at(std::size_t offset) {
    std::lock_guard lock(lock_);
    hold_at_ = offset;
}

void PackageServer::release() {
    {
        std::lock_guard lock(lock_);
        hold_at_ = std::string::npos;
    }
    released_.notify_all();
}

bool PackageServer::holding() const {
    std::lock_guard lock(lock_);
    return holding_;
}

// Polls the client with the lock dropped, so release() and holding() can get in between. The
// caller tells a release from a lost client by looking at hold_at_ again.
void PackageServer::wait_at_hold(int client) {
    std::unique_lock lock(lock_);
    holding_ = true;
    const auto give_up = Clock::now() + patience;
    while (hold_at_ != std::string::npos && Clock::now() < give_up) {
        lock.unlock();
        const bool gone = client_left(client);
        lock.lock();
        if (gone) break;
    }
    holding_ = false;
}

bool PackageServer::send_body(int client, const std::string& body, std::size_t from, std::size_t to) {
    constexpr std::size_t piece = 16384;
    for (std::size_t at = from; at < to;) {
        std::size_t hold;
        {
            std::lock_guard lock(lock_);
            hold = hold_at_;
        }
        if (hold == at) {
            wait_at_hold(client);
            std::lock_guard lock(lock_);
            if (hold_at_ == at) return false;  // the client left while held
        }
        // A piece ends at the nearest of the range's end, 16384 bytes on, and a hold still ahead.
        // From 0 with a hold at 20000 the pieces end at 16384 and 20000, then the next round
        // waits.
        std::size_t end = std::min({to, at + piece, hold > at ? hold : to});
        // Counted before it goes out: the client may have the last piece, and
        // be done, before send() returns here.
        {
            std::lock_guard lock(lock_);
            sent_ += end - at;
        }
        if (!send_all(client, std::string_view(body).substr(at, end - at))) return false;
        at = end;
    }
    return true;
}

void PackageServer::answer(int client, const std::string& head) {
    Connection behaviour;
    {
        std::lock_guard lock(lock_);
        // The number of heads recorded so far is this connection's place in the script; both steps
        // share one lock.
        const std::size_t index = requests_.size();
        requests_.push_back(head);
        if (index < connections_.size()) {
            behaviour = connections_[index];
        } else if (!connections_.empty()) {
            behaviour.version = connections_.back().version;
            behaviour.validator = connections_.back().validator;
        }
    }
    const std::string& body = versions_.at(static_cast<std::size_t>(behaviour.version));
    const std::string range = field(head, "Range");
    const std::string if_range = field(head, "If-Range");
    const auto [validator_fields, validator] = validator_of(behaviour.validator, behaviour.version);

    std::size_t from = 0;
    std::size_t to = body.size();
    // If-Range is compared as plain text. Under Validator::none the validator is empty, so a
    // request that carries If-Range gets the whole package.
    const bool same_package = if_range.empty() || if_range == validator || behaviour.ignore_if_range;
    if (range.rfind("bytes=", 0) == 0 && !behaviour.ignore_range && same_package) {
        // stoul stops at the dash: "bytes=100000-" with a shift of -1000 starts at 99000.
        from = static_cast<std::size_t>(static_cast<long>(std::stoul(range.substr(6))) + behaviour.range_shift);
        to = std::min(to, behaviour.range_ends_at);
    }
    // Content-Range names the last byte inclusively. For 200000 bytes, a range from 100000 that
    // ends at 150000 names 149999, or 199999 with range_claims_end, while Content-Length says
    // 50000 either way.
    const std::size_t named_last = behaviour.range_claims_end ? body.size() - 1 : to - 1;
    std::string reply = from > 0 ? "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) +
                                       "-" + std::to_string(named_last) + "/" + std::to_string(body.size()) + "\r\n"
                                 : std::string("HTTP/1.1 200 OK\r\n");
    if (from > 0 || !behaviour.unsized) reply += "Content-Length: " + std::to_string(to - from) + "\r\n";
    reply += validator_fields + "Connection: close\r\n\r\n";
    if (!send_all(client, reply)) return;
    // The max keeps stop from falling before from: a range from 100000 with stop_at 5000 sends its
    // header and no body.
    const std::size_t stop = std::min(to, std::max(from, behaviour.stop_at));
    if (!send_body(client, body, from, stop) || stop == to) return;
    if (!behaviour.silent) return;
    const auto give_up = Clock::now() + patience;
    while (!client_left(client) && Clock::now() < give_up) {}
}

}  // namespace fixtures
