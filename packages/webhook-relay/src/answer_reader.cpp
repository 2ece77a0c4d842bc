#include "answer_reader.hpp"

#include <string>

namespace webhook_relay {

namespace {

// A header block larger than this is not an answer worth waiting for.
constexpr std::size_t HEAD_LIMIT = 64 * 1024;

}  // namespace

std::optional<AnswerHead> read_answer_head(NativeSocket socket, Deadline deadline) {
    std::string received;
    char chunk[4096];
    for (;;) {
        if (const ParseStep end = answer_head_end(received); end.status == ParseStatus::done) {
            AnswerHead head;
            if (parse_answer_head(std::string_view(received).substr(0, end.consumed), head).status !=
                ParseStatus::done) {
                return std::nullopt;
            }
            if (head.status < 200) {
                received.erase(0, end.consumed);
                continue;
            }
            // Bytes past the head belong to a body that is not read.
            return AnswerHead{head.status, head.reusable && received.size() == end.consumed};
        }
        if (received.size() > HEAD_LIMIT) return std::nullopt;
        const long got = receive_until(socket, chunk, sizeof chunk, deadline);
        if (got <= 0) return std::nullopt;
        received.append(chunk, static_cast<std::size_t>(got));
    }
}

}  // namespace webhook_relay
