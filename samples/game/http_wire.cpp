/*
 * Reads and writes the sample's small HTTP messages on sockets that stay the caller's to close.
 * read_request collects bytes up to the blank line, takes the body's length from the head and
 * reads what is still owed; read_status needs only the first line. A receive that fails, times out
 * or meets a closed connection ends the reading, so set_timeouts has to come first if a silent
 * peer must not hold the caller.
 */
#include "http_wire.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sample {
namespace {

constexpr std::size_t kMaxHead = 16 * 1024;
constexpr std::size_t kMaxBody = 1024 * 1024;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<std::size_t> content_length(const std::string& head) {
    const std::string lowered = lower(head);
    // The leading line break ties the match to the start of a header line. With the name and colon
    // it makes 2 + 15 = 17 characters, the offset skipped below. Without the header the body
    // counts as empty.
    const auto at = lowered.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    std::size_t value = 0;
    std::size_t i = at + 17;
    while (i < head.size() && head[i] == ' ') ++i;
    const std::size_t digits_start = i;
    while (i < head.size() && std::isdigit(static_cast<unsigned char>(head[i]))) {
        value = value * 10 + static_cast<std::size_t>(head[i] - '0');
        // Checked after each digit, so value is at most 1048576 before the next multiplication and
        // cannot overflow, however many digits follow.
        if (value > kMaxBody) return std::nullopt;
        ++i;
    }
    if (i == digits_start) return std::nullopt;
    return value;
}

}  // namespace

void set_timeouts(int fd, std::chrono::milliseconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    // The remainder in microseconds: 2500 ms becomes 2 s and 500000 us.
    tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool write_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error instead of a SIGPIPE that would end the process.
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<Request> read_request(int fd) {
    std::string data;
    char buffer[4096];
    std::size_t head_end = std::string::npos;
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        // Checked before each receive, so an unfinished head can reach 16384 + 4096 = 20480 bytes
        // before it is refused.
        if (data.size() > kMaxHead) return std::nullopt;
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    // Keeps the last header's line break, so that even a request line without headers ends in one.
    const std::string head = data.substr(0, head_end + 2);
    const auto length = content_length(head);
    if (!length) return std::nullopt;
    std::string body = data.substr(head_end + 4);
    while (body.size() < *length) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return std::nullopt;
        body.append(buffer, static_cast<std::size_t>(n));
    }
    // Drops bytes received beyond the announced length.
    body.resize(*length);

    const auto line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const auto first = line.find(' ');
    const auto second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return std::nullopt;
    // For "POST /webhook/a HTTP/1.1" the spaces are at 4 and 15, so the target is the 10
    // characters from 5.
    return Request{line.substr(0, first), line.substr(first + 1, second - first - 1), std::move(body)};
}

int read_status(int fd) {
    std::string data;
    char buffer[512];
    while (data.find("\r\n") == std::string::npos && data.size() < 1024) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    // %*d skips the minor version without counting as a conversion, so 1 means the status itself
    // was read.
    if (std::sscanf(data.c_str(), "HTTP/1.%*d %d", &status) != 1) return 0;
    return status;
}

std::string json_string(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

}  // namespace sample
