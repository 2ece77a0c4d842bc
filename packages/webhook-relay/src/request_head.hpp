#pragma once
// The head of an HTTP/1.x request as the relay's server reads it: the
// request line and the few header fields the relay acts on. Anything it
// cannot read with certainty is refused, never guessed at: a lenient
// reading of lengths or framing is how one request smuggles another.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "parse_step.hpp"

namespace webhook_relay {

// The most a request line and its header fields may take, empty line included.
inline constexpr std::size_t HEAD_LIMIT = 16 * 1024;

enum class BodyFraming { none, length, chunked };

struct RequestHead {
    std::string_view method;
    // Exactly as it appeared in the request line.
    std::string_view target;
    unsigned version = 11;  // 10 or 11
    std::optional<std::string_view> host;
    // Sent by a browser on a page's behalf: it carried an Origin, or a
    // Sec-Fetch-Site other than "none" (an address the user typed).
    bool from_web_page = false;
    bool keep_alive = false;
    bool expects_continue = false;
    // TEST_MARK_HEADER with the value "1".
    bool marked_test = false;
    // CLOUD_MARK_HEADER with the value "1".
    bool marked_cloud = false;
    BodyFraming framing = BodyFraming::none;
    std::uint64_t content_length = 0;  // when framing is `length`
};

// Done once the empty line that ends a head has arrived, consuming up to
// just past it; until then it needs more. `scanned` carries over between
// calls on a growing buffer (start it at 0), so a head that arrives a byte
// at a time is still searched only once.
ParseStep find_head_end(std::string_view bytes, std::size_t& scanned);

// Reads a whole head, as delimited by find_head_end, into `result`: done
// with all of it, or an error (leaving `result` as it was) when it is not
// a request the relay can answer other than with 400. The views point
// into `head`.
ParseStep parse_request_head(std::string_view head, RequestHead& result);

}  // namespace webhook_relay
