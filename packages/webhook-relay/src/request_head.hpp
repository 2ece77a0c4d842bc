#pragma once
// The head of an HTTP/1.x request as the relay's server reads it: the
// request line and the few header fields the relay acts on. Anything it
// cannot read with certainty is refused, never guessed at: a lenient
// reading of lengths or framing is how one request smuggles another.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace webhook_relay {

// The most a request line and its header fields may take, empty line included.
inline constexpr std::size_t HEAD_LIMIT = 16 * 1024;

enum class BodyFraming { none, length, chunked };

struct RequestHead {
    std::string_view method;
    // Exactly as it appeared in the request line.
    std::string_view target;
    unsigned version;  // 10 or 11
    std::optional<std::string_view> host;
    // Sent by a browser on a page's behalf: it carried an Origin, or a
    // Sec-Fetch-Site other than "none" (an address the user typed).
    bool from_web_page;
    bool keep_alive;
    bool expects_continue;
    BodyFraming framing;
    std::uint64_t content_length;  // when framing is `length`
};

// The offset just past the empty line that ends a head, or nothing while
// it has not arrived. `scanned` carries over between calls on a growing
// buffer (start it at 0), so a head that arrives a byte at a time is
// still searched only once.
std::optional<std::size_t> find_head_end(std::string_view bytes, std::size_t& scanned);

// Reads a whole head, as delimited by find_head_end; nothing when it is
// not a request the relay can answer other than with 400. The views point
// into `head`.
std::optional<RequestHead> parse_request_head(std::string_view head);

}  // namespace webhook_relay
