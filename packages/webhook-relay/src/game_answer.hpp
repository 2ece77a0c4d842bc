#pragma once
// Reading the head of a game's answer to a delivery: its status, and whether
// the connection can carry the next delivery. The answer's body is never
// read, so a connection is kept only when the head shows there is none.
#include <cstddef>
#include <optional>
#include <string_view>

namespace webhook_relay {

struct AnswerHead {
    unsigned status;
    bool reusable;
};

// Where the head ends (after its empty line) in what has arrived so far, or
// nothing while it is incomplete. Lines may end in CRLF or a bare LF.
std::optional<std::size_t> answer_head_end(std::string_view received);

// Nothing when the head is not an HTTP/1.x status line with headers.
std::optional<AnswerHead> parse_answer_head(std::string_view head);

}  // namespace webhook_relay
