#include "answer_bytes.hpp"

#include <ostream>  // before Beast: Boost 1.74's string_view printing misses it

#include <boost/beast/http/status.hpp>

namespace webhook_relay {

std::string answer_bytes(const Answer& answer, Framing framing) {
    const auto reason = boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(answer.status));
    std::string bytes;
    bytes.reserve(160 + answer.body.size());
    bytes.append(framing.version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ").append(std::to_string(answer.status));
    bytes.append(" ").append(reason.data(), reason.size()).append("\r\n");
    if (!answer.content_type.empty()) bytes.append("Content-Type: ").append(answer.content_type).append("\r\n");
    // Only what differs from the version's own default is said.
    if (framing.version >= 11 && !framing.keep_alive) bytes.append("Connection: close\r\n");
    if (framing.version < 11 && framing.keep_alive) bytes.append("Connection: keep-alive\r\n");
    bytes.append("Content-Length: ").append(std::to_string(answer.body.size())).append("\r\n\r\n");
    if (!framing.head) bytes.append(answer.body);
    return bytes;
}

}  // namespace webhook_relay
