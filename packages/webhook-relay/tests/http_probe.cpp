/*
 * A small blocking HTTP client for the tests, which writes raw bytes and parses just enough of the
 * answer to check it. Received bytes collect in a buffer shared by the reading methods; each
 * parsed answer is cut from its front, so one connection can carry several answers in turn.
 * round_trip wraps the usual sequence of connecting, sending and reading one answer.
 */
#include "http_probe.hpp"

#include "test_socket.hpp"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace relay_test {

namespace {

// Compares without regard to case; names of different length are never equal.
bool same_name(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

}  // namespace

std::vector<std::string> HttpAnswer::header_values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) values.push_back(value);
    }
    return values;
}

ProbeConnection::ProbeConnection(std::uint16_t port) {
    fd_ = test_socket::open_tcp();
    if (fd_ < 0) throw std::runtime_error("socket failed");
    test_socket::set_receive_timeout(fd_, 10);
    test_socket::set_option(fd_, IPPROTO_TCP, TCP_NODELAY, 1);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A constructor that throws gets no destructor call, so the socket has to be closed here
    // first.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        test_socket::close(fd_);
        throw std::runtime_error("connect failed");
    }
}

ProbeConnection::~ProbeConnection() { test_socket::close(fd_); }

// The system may take only part of the bytes, so the loop goes on with the rest until none are
// left or a send fails.
bool ProbeConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto sent = ::send(fd_, bytes.data(), bytes.size(), test_socket::no_sigpipe);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Appends whatever one receive brings, up to 4096 bytes. False covers a close, an error and the
// receive timeout alike.
bool ProbeConnection::fill() {
    char chunk[4096];
    const auto got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    pending_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

// Reads until the head is complete, then until the body has its announced length. No answer means
// that the connection ended or timed out before that.
std::optional<HttpAnswer> ProbeConnection::read_answer(bool to_head) {
    std::size_t head_end;
    while ((head_end = pending_.find("\r\n\r\n")) == std::string::npos) {
        if (!fill()) return std::nullopt;
    }
    const std::string head = pending_.substr(0, head_end);
    // The four extra bytes are the empty line's "\r\n\r\n", leaving the body at the front of the
    // buffer.
    pending_.erase(0, head_end + 4);

    HttpAnswer answer;
    std::size_t line_end = head.find("\r\n");
    const std::string status_line = head.substr(0, line_end);
    answer.status = std::stoi(status_line.substr(status_line.find(' ') + 1, 3));
    // The head was cut before its final line end, so the last header finds no "\r\n" and ends the
    // loop.
    while (line_end != std::string::npos) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line =
            head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        // If the value is empty or only spaces, the search gives npos and everything is erased.
        value.erase(0, value.find_first_not_of(' '));
        answer.headers.emplace_back(line.substr(0, colon), value);
    }

    const auto lengths = answer.header_values("Content-Length");
    // An answer to HEAD may announce a length without sending a body, so waiting for it would only
    // run into the timeout. Without Content-Length the body is taken as empty.
    const std::size_t length = lengths.empty() || to_head ? 0 : std::stoul(lengths.front());
    while (pending_.size() < length) {
        if (!fill()) return std::nullopt;
    }
    answer.body = pending_.substr(0, length);
    pending_.erase(0, length);
    return answer;
}

// Unread bytes mean the answer data is not used up, so this reports false. Otherwise it waits for
// one byte: only an orderly close gives 0, while a timeout or error gives a negative result and
// counts as not closed.
bool ProbeConnection::peer_closed() {
    if (!pending_.empty()) return false;
    char byte;
    return ::recv(fd_, &byte, 1, 0) == 0;
}

// Each line in extra_headers must bring its own "\r\n". Content-Length is always added, even for
// an empty body, and Host only if the caller passes it.
std::string request(std::string_view method, std::string_view target, std::string_view body,
                    std::string_view extra_headers) {
    std::string text;
    text.append(method).append(" ").append(target).append(" HTTP/1.1\r\n");
    text.append(extra_headers);
    text.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n\r\n");
    text.append(body);
    return text;
}

// The connection closes on return. A failed connect throws, while a failed send or an incomplete
// answer gives an empty result.
std::optional<HttpAnswer> round_trip(std::uint16_t port, std::string_view bytes) {
    ProbeConnection connection(port);
    if (!connection.send(bytes)) return std::nullopt;
    return connection.read_answer();
}

}  // namespace relay_test
