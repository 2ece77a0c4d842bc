/*
 * Performs one blocking HTTP GET through libcurl and streams the response to the caller's hooks.
 * get sets up a handle and a Transfer that the C callbacks share: on_header collects fields and
 * calls the head hook, on_body passes on each piece, and on_progress watches for a stop request or
 * a stall. A callback that ends the transfer first notes its reason in the Transfer, because
 * libcurl reports only a general code. get then merges both into the outcome.
 */
#include "net/http_get.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <exception>
#include <memory>
#include <mutex>

namespace zandori::net {
namespace {

using Clock = std::chrono::steady_clock;

// Keeps references to the hooks, not copies, so they must outlive it; in get they are the caller's
// arguments and do.
struct Transfer {
    Transfer(CURL* curl, const HeadHook& on_head, const PieceHook& on_piece)
        : curl(curl), on_head(on_head), on_piece(on_piece) {}

    CURL* curl;
    const HeadHook& on_head;
    const PieceHook& on_piece;
    ResponseHead head;
    // Set by a callback that stopped the transfer; libcurl only sees the stop.
    std::optional<std::string> stopped_because;
    // Body bytes so far, and when that last changed.
    curl_off_t received = 0;
    Clock::time_point last_progress = Clock::now();
};

std::string lower(std::string_view text) {
    std::string out(text);
    // Taken as unsigned char because tolower is undefined for negative values, which plain char
    // can hold.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

// No exception may unwind through libcurl's C frames, so callbacks note
// why they stopped a transfer without throwing; should even that note find
// no memory, libcurl's own text stands.
void note_stop(Transfer& transfer, std::string_view reason) noexcept {
    try {
        transfer.stopped_because = std::string(reason);
    } catch (...) {}
}

// Runs a hook; false when it failed or threw, with the reason noted.
template <typename Hook, typename Argument>
bool run_hook(Transfer& transfer, const Hook& hook, const Argument& argument) noexcept {
    try {
        if (auto done = hook(argument); !done) {
            note_stop(transfer, done.error());
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        note_stop(transfer, error.what());
    } catch (...) {
        note_stop(transfer, "the body could not be taken");
    }
    return false;
}

// Runs at the end of every head, so a redirect from 301 to 200 calls the head hook twice; the hook
// must look at the status to tell them apart.
bool end_of_head(Transfer& transfer) noexcept {
    ResponseHead& head = transfer.head;
    char* current = nullptr;
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &head.status);
    curl_easy_getinfo(transfer.curl, CURLINFO_EFFECTIVE_URL, &current);
    curl_easy_getinfo(transfer.curl, CURLINFO_REDIRECT_COUNT, &head.redirect_count);
    try {
        // The URL string belongs to the curl handle, so it is copied.
        head.effective_url = current ? current : "";
    } catch (...) {
        note_stop(transfer, "out of memory");
        return false;
    }
    // Without a head hook every response is accepted.
    return !transfer.on_head || run_hook(transfer, transfer.on_head, head);
}

// Headers of every response arrive here, redirects included: a status line
// starts a new head, a blank line ends it.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // Drops the fields of the previous response, so that after a redirect only the last
        // response's fields remain.
        transfer.head.fields.clear();
        return line.size();
    }
    // Returning fewer bytes than were given makes libcurl abort the transfer; 0 does so for any
    // line.
    if (line == "\r\n" || line == "\n") return end_of_head(transfer) ? line.size() : 0;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return line.size();
    try {
        // "Content-Length: 12" is stored as "content-length" and "12". ResponseHead::field
        // compares exactly and depends on the lowered name; trimming also takes off the line
        // ending.
        transfer.head.fields.emplace_back(lower(trim(line.substr(0, colon))),
                                          std::string(trim(line.substr(colon + 1))));
    } catch (...) {
        note_stop(transfer, "out of memory");
        return 0;
    }
    return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view piece(data, size * count);
    // Without a piece hook the body is read and dropped.
    if (transfer.on_piece && !run_hook(transfer, transfer.on_piece, piece)) return CURL_WRITEFUNC_ERROR;
    return piece.size();
}

// Whole seconds are shortened: 30000 ms gives "30 s", 1500 ms gives "1500 ms".
std::string duration_text(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

// libcurl calls this about once a second even while nothing arrives, which
// is what lets a silent server be told from a slow one.
struct StallWatch {
    Transfer* transfer;
    std::optional<std::chrono::milliseconds> limit;
    const std::function<std::optional<std::string>()>& stop_check;
    bool stalled = false;
};

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) noexcept {
    auto* watch = static_cast<StallWatch*>(user);
    Transfer& transfer = *watch->transfer;
    // Asked before the stall test, so a requested stop wins over a stall. Any nonzero return makes
    // libcurl abort.
    if (watch->stop_check) {
        try {
            if (auto stop = watch->stop_check()) {
                note_stop(transfer, *stop);
                return 1;
            }
        } catch (...) {
            note_stop(transfer, "the transfer could not be watched");
            return 1;
        }
    }
    const auto now = Clock::now();
    // Any change counts as progress and restarts the wait, also a count that falls back when a new
    // response begins.
    if (received != transfer.received) {
        transfer.received = received;
        transfer.last_progress = now;
        return 0;
    }
    // With a limit of 30 s and the last change seen at 12 s, a call at 41 s goes on and one at 42
    // s stops. Without a limit only stop_check can end the transfer here.
    if (!watch->limit || now - transfer.last_progress < *watch->limit) return 0;
    // Set before the note, so the stall is still reported if there is no memory for its text.
    watch->stalled = true;
    try {
        note_stop(transfer, "no data arrived for " + duration_text(*watch->limit));
    } catch (...) {}
    return 1;
}

void global_init() {
    static std::once_flag once;
    // libcurl's global set-up must happen once before any handle is used; call_once keeps that
    // true when several threads make their first request together.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::optional<std::string_view> ResponseHead::field(std::string_view lower_name) const {
    // Searches from the back, so the last of several equal headers wins. The result points into
    // the fields and is valid only while they stay unchanged.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it) {
        if (it->first == lower_name) return it->second;
    }
    return std::nullopt;
}

std::string library_agent() { return std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version; }

std::optional<long long> http_date_seconds(std::string_view text) {
    // curl_getdate needs a terminated string, which a string_view does not promise. "Thu, 01 Jan
    // 1970 00:01:00 GMT" gives 60.
    const std::string terminated(text);
    const time_t seconds = curl_getdate(terminated.c_str(), nullptr);
    if (seconds == -1) return std::nullopt;
    return static_cast<long long>(seconds);
}

// The Result fails only when no client can be created; transfer failures are put in the outcome's
// failure. An HTTP error such as 404 is a completed transfer, told by the status.
Result<GetOutcome> get(const GetRequest& request, const HeadHook& on_head, const PieceHook& on_piece) {
    global_init();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return fail("could not create an HTTP client");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    // release hands the list over before it is extended; otherwise reset would free the very list
    // that append returned.
    for (const auto& line : request.header_lines) headers.reset(curl_slist_append(headers.release(), line.c_str()));

    CURL* handle = curl.get();
    Transfer transfer(handle, on_head, on_piece);
    // libcurl writes into this buffer during the transfer, so it has to live as long as the handle
    // is in use.
    char error_buffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    if (headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.user_agent.c_str());
    // Keeps libcurl from using signals for its timeouts, which would disturb a process with
    // several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, never to another scheme than http(s); an
    // Authorization header stays with the host it was meant for.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, request.max_redirects);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty proxy turns off the proxy variables of the environment.
    if (request.ignore_environment_proxy) curl_easy_setopt(handle, CURLOPT_PROXY, "");
    if (request.accept_encoding) curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, request.accept_encoding->c_str());
    if (request.read_piece_bytes) curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, *request.read_piece_bytes);
    if (request.connect_timeout) {
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout->count()));
    }
    if (request.timeout) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    StallWatch stall_watch{&transfer, request.stall_limit, request.stop_check};
    if (request.stall_limit || request.stop_check) {
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &stall_watch);
        // libcurl calls the progress function only when this is switched off.
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }

    // Starts the stall clock now, leaving out the set-up above. Connecting and waiting for the
    // first byte do count towards the limit.
    transfer.last_progress = Clock::now();
    CURLcode code = curl_easy_perform(handle);
    GetOutcome outcome;
    // When a callback stopped the transfer, summary holds only libcurl's general text and
    // stopped_because the real reason. The status is left unset on this path. A partial file means
    // the connection closed before the announced length had arrived.
    if (code != CURLE_OK || transfer.stopped_because) {
        outcome.failure = GetFailure{.stopped_because = std::move(transfer.stopped_because),
                                     .stalled = stall_watch.stalled,
                                     .body_cut_short = code == CURLE_PARTIAL_FILE,
                                     .summary = curl_easy_strerror(code),
                                     .detail = error_buffer};
        return outcome;
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &outcome.status);
    return outcome;
}

}  // namespace zandori::net
