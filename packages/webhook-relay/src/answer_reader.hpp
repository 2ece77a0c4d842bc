#pragma once
// Waiting for an HTTP answer on a connection whose request has gone out:
// interim answers ("100 Continue" and the like) are passed over, the body is
// never read.
#include <optional>

#include "game_answer.hpp"
#include "socket_io.hpp"

namespace webhook_relay {

// The final answer's head, or nothing when it did not arrive in full before
// the deadline, was not an answer, or grew past 64 KiB. It counts as
// reusable only when nothing came after it.
std::optional<AnswerHead> read_answer_head(NativeSocket socket, Deadline deadline);

}  // namespace webhook_relay
