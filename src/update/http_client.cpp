/*
 * Makes the updater's GET requests on top of net::get and turns failures into error text. The head
 * callback records the status and length, and the piece callback relies on them to choose between
 * the caller's sink and the response body. An HTTP error status is still a successful result here,
 * so callers must look at `status` themselves.
 */
#include "update/http_client.hpp"

#include <cctype>
#include <charconv>

#include "base/config.hpp"
#include "net/http_get.hpp"

namespace zandori::update {

namespace {

bool is_success(long status) { return status >= 200 && status < 300; }

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The last Content-Length of the head that is a number; a redirect's head
// is replaced by the next one's, so the final response's is the one that counts.
std::optional<std::uint64_t> content_length_of(const net::ResponseHead& head) {
    // Names are compared in lower case only. A value counts when from_chars uses it up entirely:
    // "120" does, while "120x", an empty value or one too large for 64 bits is passed over.
    std::optional<std::uint64_t> found;
    for (const auto& [name, value] : head.fields) {
        if (name != "content-length") continue;
        std::uint64_t length = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (ec == std::errc() && end == value.data() + value.size() && !value.empty()) found = length;
    }
    return found;
}

}  // namespace

std::string user_agent() { return "zandori-updater/" + std::string(config::app_version()); }

Result<Response> http_get(const Request& request, const PieceSink* sink) {
    net::GetRequest get{.url = request.url,
                        .user_agent = user_agent(),
                        .max_redirects = 10,
                        .timeout = request.timeout,
                        .stall_limit = request.stall_limit};
    for (const auto& [name, value] : request.headers) {
        // The updater names what it accepts itself.
        if (!iequals(name, "accept")) get.header_lines.push_back(name + ": " + value);
    }
    get.header_lines.push_back("Accept: " + request.accept);

    Response response;
    long current_status = 0;
    auto outcome = net::get(
        get,
        [&](const net::ResponseHead& head) -> Result<void> {
            // Set anew for each head, so the pieces that follow are judged by the response they
            // belong to. A head without a usable length also clears the one before it.
            current_status = head.status;
            response.content_length = content_length_of(head);
            return {};
        },
        [&](std::string_view piece) -> Result<void> {
            // With a sink, a successful body goes there and `body` stays empty; an error page is
            // collected in `body` and never reaches the sink.
            if (sink && is_success(current_status)) {
                // A false from the sink ends the transfer, and http_get then returns an error.
                if (!(*sink)(piece, response.content_length)) return fail("the transfer was stopped");
            } else {
                response.body.append(piece);
            }
            return {};
        });
    if (!outcome) return fail("error building the HTTP client");
    if (const auto& failure = outcome->failure) {
        // The most specific reason wins: what a callback gave for stopping, then the transfer's
        // detail, then its summary.
        std::string detail = failure->stopped_because   ? *failure->stopped_because
                             : !failure->detail.empty() ? failure->detail
                                                        : failure->summary;
        return fail("error sending request for url (" + request.url + "): " + detail);
    }
    response.status = outcome->status;
    return response;
}

std::string status_text(long status) {
    static const std::pair<long, const char*> reasons[] = {
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {410, "Gone"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {100, "Continue"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
    };
    for (auto [code, reason] : reasons) {
        if (code == status) return std::to_string(status) + " " + reason;
    }
    // A status missing from the table is given as its number alone: 404 reads "404 Not Found", 418
    // just "418".
    return std::to_string(status);
}

}  // namespace zandori::update
