#pragma once
// A raw-socket HTTP client for tests: sends exactly the bytes given and
// reads answers as they come, so framing can be checked byte for byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace relay_test {

struct HttpAnswer {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Values of every header with this name, compared without case.
    std::vector<std::string> header_values(std::string_view name) const;
};

class ProbeConnection {
public:
    explicit ProbeConnection(std::uint16_t port);
    ~ProbeConnection();
    ProbeConnection(const ProbeConnection&) = delete;
    ProbeConnection& operator=(const ProbeConnection&) = delete;

    bool send(std::string_view bytes);
    // The next answer (interim ones included); nothing when the peer closed
    // or ten seconds passed first. An answer to HEAD has no body to read.
    std::optional<HttpAnswer> read_answer(bool to_head = false);
    // True when the peer has closed the connection and nothing is left.
    bool peer_closed();
    int fd() const { return fd_; }

private:
    bool fill();

    int fd_ = -1;
    std::string pending_;
};

// A complete HTTP/1.1 request with Content-Length set and no Host (which
// the relay accepts); tests about Host pass it in `extra_headers`.
std::string request(std::string_view method, std::string_view target, std::string_view body = {},
                    std::string_view extra_headers = {});

// One request on a fresh connection.
std::optional<HttpAnswer> round_trip(std::uint16_t port, std::string_view bytes);

}  // namespace relay_test
