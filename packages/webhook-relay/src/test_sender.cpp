/*
 * Posts one webhook to the relay over loopback HTTP and reports the answer's status and the time
 * it took. post_test_webhook first checks the slug and event path, because test_request copies
 * them unescaped into the request line, then connects, sends and reads the answer's head under one
 * shared deadline. A send that does not finish and an answer that cannot be read both end as
 * no_answer.
 */
#include "test_sender.hpp"

#include <algorithm>
#include <string>

#include "answer_reader.hpp"
#include "webhook_url.hpp"

namespace webhook_relay {

namespace {

// Past the relay's own longest path (a full queue, then a delivery's
// time-outs), with room for a busy machine.
constexpr std::chrono::seconds ANSWER_WAIT{5};

bool is_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

bool is_query_byte(char c) { return is_name_byte(c) || c == '~' || c == '=' || c == '&' || c == '%' || c == '+'; }

bool is_plain_name(std::string_view name) {
    // Refusing a leading dot also refuses the segments . and .., which would change the path's
    // meaning.
    return !name.empty() && name.size() <= ACTIVITY_NAME_LIMIT && name.front() != '.' &&
           std::ranges::all_of(name, is_name_byte);
}

std::string test_request(std::uint16_t relay_port, std::string_view slug, std::string_view event_path,
                         std::string_view body, SendMark mark) {
    std::string bytes;
    bytes.reserve(body.size() + slug.size() + event_path.size() + 192);
    bytes.append("POST ").append(WEBHOOK_PREFIX).append(slug).append("/").append(event_path);
    bytes.append(" HTTP/1.1\r\nHost: 127.0.0.1:").append(std::to_string(relay_port));
    bytes.append("\r\nContent-Type: application/json\r\n");
    bytes.append(mark == SendMark::cloud ? CLOUD_MARK_HEADER : TEST_MARK_HEADER).append(": 1");
    // The socket is used for one request, so the relay is asked to close the connection after its
    // answer.
    bytes.append("\r\nConnection: close\r\nContent-Length: ").append(std::to_string(body.size()));
    bytes.append("\r\n\r\n").append(body);
    return bytes;
}

}  // namespace

bool is_plain_slug(std::string_view slug) { return is_plain_name(slug); }

bool is_plain_event_path(std::string_view event_path) {
    const auto query = event_path.find('?');
    // Without a question mark, query is npos and substr takes the whole text.
    std::string_view path = event_path.substr(0, query);
    // An empty query passes, since all_of is true for no bytes.
    if (query != std::string_view::npos && !std::ranges::all_of(event_path.substr(query + 1), is_query_byte)) {
        return false;
    }
    for (;;) {
        const auto slash = path.find('/');
        // An empty segment is no plain name: a//b fails at its second segment and a/ at the empty
        // rest after the slash, while a/b passes.
        if (!is_plain_name(path.substr(0, slash))) return false;
        if (slash == std::string_view::npos) return true;
        path.remove_prefix(slash + 1);
    }
}

TestSend post_test_webhook(std::uint16_t relay_port, std::string_view slug, std::string_view event_path,
                           std::string_view body, SendMark mark) {
    if (!is_plain_slug(slug)) return {TestSendOutcome::bad_slug};
    if (!is_plain_event_path(event_path)) return {TestSendOutcome::bad_event};
    if (relay_port == 0) return {TestSendOutcome::relay_down};

    const auto started = std::chrono::steady_clock::now();
    const Deadline deadline = started + ANSWER_WAIT;
    const NativeSocket socket = connect_loopback(relay_port, deadline);
    if (socket == NO_SOCKET) return {TestSendOutcome::relay_down};
    std::optional<AnswerHead> answer;
    if (send_until(socket, test_request(relay_port, slug, event_path, body, mark), deadline) == SendResult::sent) {
        answer = read_answer_head(socket, deadline);
    }
    close_socket(socket);
    if (!answer) return {TestSendOutcome::no_answer};
    // Counted from before the connection was opened, so connecting and sending are part of the
    // time.
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    return {TestSendOutcome::answered, answer->status, took};
}

}  // namespace webhook_relay
