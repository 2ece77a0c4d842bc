#pragma once
// One blocking HTTP GET with libcurl: a new client per request, redirects
// followed within http(s), each response's head handed to a hook as its
// headers end and the body handed to a sink piece by piece. What an address
// may be, how progress is shown and how much may arrive are the callers' own
// rules, laid on top through the two hooks.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"

namespace zandori::net {

struct GetRequest {
    std::string url;
    std::vector<std::string> header_lines{};  // "Name: value"
    std::string user_agent{};
    long max_redirects = 0;
    std::optional<std::chrono::milliseconds> connect_timeout{};
    std::optional<std::chrono::milliseconds> timeout{};
    // The request fails once no byte of the body arrived for this long; a
    // slow body that keeps coming is never cut.
    std::optional<std::chrono::milliseconds> stall_limit{};
    // Asked about once a second, and whenever the stall watch looks: a text
    // stops the transfer with it, even while nothing arrives.
    std::function<std::optional<std::string>()> stop_check{};
    std::optional<std::string> accept_encoding{};
    bool ignore_environment_proxy = false;
    std::optional<long> read_piece_bytes{};
};

// One response's head, redirects and interim answers included. Trailers
// after a chunked body extend the last head, which is then handed over again.
struct ResponseHead {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> fields;  // names lower-cased
    std::string effective_url;
    long redirect_count = 0;

    // The last value of the field, by lower-case name.
    std::optional<std::string_view> field(std::string_view lower_name) const;
};

// A failing hook stops the transfer with its text; so does anything a hook
// throws (an exception's what(), or "the body could not be taken").
using HeadHook = std::function<Result<void>(const ResponseHead& head)>;
using PieceHook = std::function<Result<void>(std::string_view piece)>;

struct GetFailure {
    std::optional<std::string> stopped_because;  // a hook's text, the stall watch's or the stop check's
    bool stalled = false;                        // the stall watch stopped it
    bool body_cut_short = false;                 // the connection closed before the announced length
    std::string summary;                         // libcurl's text for its error code
    std::string detail;                          // libcurl's particulars; may be empty
};

struct GetOutcome {
    long status = 0;  // the final response's; meaningful only without a failure
    std::optional<GetFailure> failure;
};

// Fails ("could not create an HTTP client") only when no client could be
// made; every other failure is in the outcome.
Result<GetOutcome> get(const GetRequest& request, const HeadHook& on_head, const PieceHook& on_piece);

// "libcurl/8.5.0": the library's own agent text.
std::string library_agent();

// Seconds since 1970 of an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT" and
// the older forms HTTP still allows); none when the text is not a date.
std::optional<long long> http_date_seconds(std::string_view text);

}  // namespace zandori::net
