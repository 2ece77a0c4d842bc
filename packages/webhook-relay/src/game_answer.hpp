#pragma once
// Reading the head of a game's answer to a delivery: its status, and whether
// the connection can carry the next delivery. The answer's body is never
// read, so a connection is kept only when the head shows there is none.
#include <string_view>

#include "parse_step.hpp"

namespace webhook_relay {

struct AnswerHead {
    unsigned status = 0;
    bool reusable = false;
};

// Done once what has arrived so far holds the whole head, consuming up to
// just past its empty line; until then it needs more. Lines may end in CRLF
// or a bare LF.
ParseStep answer_head_end(std::string_view received);

// Reads a whole head into `result`: done with all of it, or an error
// (leaving `result` as it was) when it is not an HTTP/1.x status line with
// headers.
ParseStep parse_answer_head(std::string_view head, AnswerHead& result);

}  // namespace webhook_relay
