#include "update/http_client.hpp"

#include <curl/curl.h>

#include <cctype>
#include <charconv>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>

#include "base/config.hpp"

namespace zandori::update {

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
    const PieceSink* sink;
    Response response{};
    long current_status = 0;
    // Set by a callback that stopped the transfer; libcurl only sees the stop.
    std::optional<std::string> stopped_because{};
    // Body bytes so far, and when that last changed.
    curl_off_t received = 0;
    Clock::time_point last_progress = Clock::now();
};

bool is_success(long status) { return status >= 200 && status < 300; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Headers of every response arrive here, redirects included: a status line
// starts a new response, whose Content-Length is the one that counts.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer->response.content_length.reset();
        auto space = line.find(' ');
        long status = 0;
        if (space != std::string_view::npos) std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
        transfer->current_status = status;
        return line.size();
    }
    auto colon = line.find(':');
    if (colon != std::string_view::npos && iequals(trim(line.substr(0, colon)), "content-length")) {
        auto value = trim(line.substr(colon + 1));
        std::uint64_t length = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
        if (ec == std::errc() && end == value.data() + value.size() && !value.empty()) {
            transfer->response.content_length = length;
        }
    }
    return line.size();
}

// No exception may unwind through libcurl's C frames, so callbacks note
// why they stopped a transfer without throwing; should even that note find
// no memory, libcurl's own text stands.
void note_stop(Transfer& transfer, const char* reason) noexcept {
    try {
        transfer.stopped_because = reason;
    } catch (...) {
    }
}

// Whatever the body's consumer throws, running out of memory among it,
// stops the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view piece(data, size * count);
    try {
        if (transfer->sink && is_success(transfer->current_status)) {
            if (!(*transfer->sink)(piece, transfer->response.content_length)) {
                note_stop(*transfer, "the transfer was stopped");
                return CURL_WRITEFUNC_ERROR;
            }
        } else {
            transfer->response.body.append(piece);
        }
    } catch (const std::exception& error) {
        note_stop(*transfer, error.what());
        return CURL_WRITEFUNC_ERROR;
    } catch (...) {
        note_stop(*transfer, "the body could not be taken");
        return CURL_WRITEFUNC_ERROR;
    }
    return piece.size();
}

std::string duration_text(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " s";
    return std::to_string(duration.count()) + " ms";
}

// libcurl calls this about once a second even while nothing arrives, which
// is what lets a silent server be told from a slow one.
struct StallWatch {
    Transfer* transfer;
    std::chrono::milliseconds limit;
};

int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) noexcept {
    auto* watch = static_cast<StallWatch*>(user);
    Transfer& transfer = *watch->transfer;
    const auto now = Clock::now();
    if (received != transfer.received) {
        transfer.received = received;
        transfer.last_progress = now;
        return 0;
    }
    if (now - transfer.last_progress < watch->limit) return 0;
    try {
        note_stop(transfer, ("no data arrived for " + duration_text(watch->limit)).c_str());
    } catch (...) {
    }
    return 1;
}

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

std::string user_agent() { return "zandori-updater/" + std::string(config::app_version()); }

Result<Response> http_get(const Request& request, const PieceSink* sink) {
    global_init();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return fail("error building the HTTP client");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    auto add_header = [&](const std::string& line) {
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    for (const auto& [name, value] : request.headers) {
        // The updater names what it accepts itself.
        if (!iequals(name, "accept")) add_header(name + ": " + value);
    }
    add_header("Accept: " + request.accept);

    Transfer transfer{.sink = sink};
    char error_buffer[CURL_ERROR_SIZE] = {};
    const std::string agent = user_agent();
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed, never to another scheme than http(s); the
    // Authorization header stays with the host it was meant for.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    if (request.timeout) curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
    StallWatch stall_watch{&transfer, request.stall_limit.value_or(std::chrono::milliseconds::zero())};
    if (request.stall_limit) {
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &stall_watch);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }

    transfer.last_progress = Clock::now();
    CURLcode code = curl_easy_perform(handle);
    if (code != CURLE_OK) {
        std::string detail = transfer.stopped_because ? *transfer.stopped_because
                             : error_buffer[0]         ? error_buffer
                                                       : curl_easy_strerror(code);
        return fail("error sending request for url (" + request.url + "): " + detail);
    }
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    return std::move(transfer.response);
}

std::string status_text(long status) {
    static const std::pair<long, const char*> reasons[] = {
        {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
        {405, "Method Not Allowed"}, {408, "Request Timeout"}, {410, "Gone"}, {429, "Too Many Requests"},
        {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"},
        {503, "Service Unavailable"}, {504, "Gateway Timeout"}, {100, "Continue"}, {301, "Moved Permanently"},
        {302, "Found"}, {304, "Not Modified"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
    };
    for (auto [code, reason] : reasons) {
        if (code == status) return std::to_string(status) + " " + reason;
    }
    return std::to_string(status);
}

}  // namespace zandori::update
