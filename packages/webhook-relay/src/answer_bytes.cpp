/*
 * Turns an answer into the full HTTP response text: status line, the headers it needs, a blank
 * line and the body. The request's framing decides the version, the Connection header and whether
 * the body is sent.
 */
#include "answer_bytes.hpp"

#include <string_view>

namespace webhook_relay {

namespace {

// The relay answers with these statuses only.
std::string_view reason_phrase(unsigned status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 413:
            return "Content Too Large";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        default:
            // The status line then ends in a space after the number, with no phrase.
            return "";
    }
}

}  // namespace

std::string answer_bytes(const Answer& answer, Framing framing) {
    std::string bytes;
    // Leaves 160 bytes for the head, so appending seldom has to reallocate.
    bytes.reserve(160 + answer.body.size());
    bytes.append(framing.version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ").append(std::to_string(answer.status));
    bytes.append(" ").append(reason_phrase(answer.status)).append("\r\n");
    if (!answer.content_type.empty()) bytes.append("Content-Type: ").append(answer.content_type).append("\r\n");
    // Only what differs from the version's own default is said.
    if (framing.version >= 11 && !framing.keep_alive) bytes.append("Connection: close\r\n");
    if (framing.version < 11 && framing.keep_alive) bytes.append("Connection: keep-alive\r\n");
    // Counts the body even when HEAD leaves it out below; a body of 5 bytes gives 5 either way.
    bytes.append("Content-Length: ").append(std::to_string(answer.body.size())).append("\r\n\r\n");
    if (!framing.head) bytes.append(answer.body);
    return bytes;
}

}  // namespace webhook_relay
