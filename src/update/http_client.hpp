#pragma once
// A blocking HTTP GET for the self-updater: a new client per request, the
// caller's headers, an optional time limit, the body handed over piece by
// piece as it arrives.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace zandori::update {

using Header = std::pair<std::string, std::string>;

struct Request {
    std::string url;
    std::vector<Header> headers;
    std::string accept;
    std::optional<std::chrono::milliseconds> timeout;
    // The request fails once no byte of the body arrived for this long; a
    // slow body that keeps coming is never cut.
    std::optional<std::chrono::milliseconds> stall_limit;
};

struct Response {
    long status = 0;
    std::string body;                             // empty when pieces went to the caller
    std::optional<std::uint64_t> content_length;  // "Content-Length" when it is a number
};

// Called for every piece of a successful (2xx) response body, with that
// response's Content-Length; false stops the transfer, which then fails.
using PieceSink = std::function<bool(std::string_view piece, std::optional<std::uint64_t> content_length)>;

// The error is the client's description of a transport failure; any status
// is an answer. With `sink`, 2xx bodies go to it instead of Response::body.
// Whatever the sink throws fails the request with its text.
Result<Response> http_get(const Request& request, const PieceSink* sink = nullptr);

// "404 Not Found": the status with its standard reason phrase.
std::string status_text(long status);

std::string user_agent();

}  // namespace zandori::update
