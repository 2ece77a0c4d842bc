#include "install/download.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <new>
#include <optional>

#include "install/content_length.hpp"
#include "install/package_address.hpp"
#include "platform/memory_hint.hpp"

namespace zandori::install {
namespace {

constexpr long connect_timeout_ms = 30000;
constexpr long max_redirects = 5;
constexpr long read_piece = 65536;
// An announced size is trusted for the up-front reservation only this far;
// a bogus huge value must not take the process down. Past it the buffer
// grows as the bytes actually arrive, and `total` still reports the value.
constexpr std::uint64_t reserve_cap = std::uint64_t(256) << 20;

std::string lower(std::string_view text) {
    std::string out(text);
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

struct Transfer {
    Transfer(std::string_view slug, const std::string& url, EventEmitter& events, const Clock& clock,
             const AnnouncedSizeCheck& check_announced, CURL* curl)
        : slug(slug), url(url), events(events), clock(clock), check_announced(check_announced), curl(curl) {}

    std::string_view slug;
    const std::string& url;
    EventEmitter& events;
    const Clock& clock;
    const AnnouncedSizeCheck& check_announced;
    CURL* curl;

    // The header block being read; a redirect brings a new one.
    std::optional<std::string> content_length;
    std::optional<std::string> location;

    bool body_started = false;  // the final response's headers are in
    std::uint64_t total = 0;
    Package buffer;
    std::optional<Throttle> throttle;
    std::optional<std::string> failure;  // set when a callback stops the transfer
};

// Answers whether the transfer goes on.
bool end_of_headers(Transfer& t) {
    long status = 0;
    curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status / 100 == 1) return true;
    if (status / 100 == 3 && t.location) {
        // libcurl follows this one; a redirect may not leave the allowed addresses.
        char* current = nullptr;
        curl_easy_getinfo(t.curl, CURLINFO_EFFECTIVE_URL, &current);
        std::string target = resolve_location(current ? current : t.url, *t.location);
        if (!allowed_package_address(target)) {
            t.failure = "download failed: redirected to an address that is neither https nor loopback: " +
                        (target.empty() ? *t.location : target);
            return false;
        }
        return true;
    }
    if (status >= 400) {
        char* final_url = nullptr;
        long redirects = 0;
        curl_easy_getinfo(t.curl, CURLINFO_EFFECTIVE_URL, &final_url);
        curl_easy_getinfo(t.curl, CURLINFO_REDIRECT_COUNT, &redirects);
        std::string text = "download failed: " + std::string(final_url ? final_url : "") + ": status code " +
                           std::to_string(status);
        if (redirects > 0) text += " (redirected from " + t.url + ")";
        t.failure = text;
        return false;
    }
    t.total = t.content_length ? parse_content_length(*t.content_length) : 0;
    if (t.total > 0 && t.check_announced) {
        if (auto fits = t.check_announced(t.total); !fits) {
            t.failure = fits.error();
            return false;
        }
    }
    t.body_started = true;
    emit_progress(t.events, t.slug, "download", 0, t.total, 0);
    try {
        t.buffer.reserve(static_cast<std::size_t>(std::min(t.total, reserve_cap)));
        platform::prefer_large_pages(t.buffer.data(), t.buffer.capacity());
    } catch (const std::bad_alloc&) {
        // Growing as the bytes arrive still works when memory allows.
    }
    t.throttle.emplace(t.clock);
    return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        t.content_length.reset();
        t.location.reset();
        return line.size();
    }
    if (line == "\r\n" || line == "\n") return end_of_headers(t) ? line.size() : 0;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return line.size();
    std::string name = lower(trim(line.substr(0, colon)));
    if (name == "content-length") t.content_length = std::string(trim(line.substr(colon + 1)));
    if (name == "location") t.location = std::string(trim(line.substr(colon + 1)));
    return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    std::size_t n = size * count;
    try {
        // As unsigned bytes, so the copy is one memmove rather than a converting loop.
        auto* bytes = reinterpret_cast<const unsigned char*>(data);
        t.buffer.insert(t.buffer.end(), bytes, bytes + n);
    } catch (const std::bad_alloc&) {
        t.failure = "download read failed: out of memory after " + std::to_string(t.buffer.size()) + " bytes";
        return 0;
    }
    if (t.throttle) {
        if (auto bps = t.throttle->due(t.buffer.size())) {
            emit_progress(t.events, t.slug, "download", t.buffer.size(), t.total, *bps);
        }
    }
    return n;
}

std::string curl_text(CURLcode code, const char* detail) {
    if (code == CURLE_PARTIAL_FILE) return "response body closed before all bytes were read";
    std::string text = curl_easy_strerror(code);
    if (detail && *detail) text += std::string(": ") + detail;
    return text;
}

}  // namespace

Result<Package> fetch_package(std::string_view slug, const std::string& url, EventEmitter& events,
                              const Clock& clock, const AnnouncedSizeCheck& check_announced) {
    if (!allowed_package_address(url)) {
        return fail("download failed: package address must be https (or http to a loopback address): " + url);
    }
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) return fail("download failed: could not create an HTTP client");
    CURL* curl = handle.get();
    Transfer transfer(slug, url, events, clock, check_announced, curl);
    std::array<char, CURL_ERROR_SIZE> detail{};
    std::string user_agent = std::string("libcurl/") + curl_version_info(CURLVERSION_NOW)->version;

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail.data());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout_ms);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty proxy turns off the proxy variables of the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, read_piece);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    CURLcode code = curl_easy_perform(curl);
    if (transfer.failure) return fail(*transfer.failure);
    if (code != CURLE_OK) {
        std::string prefix = transfer.body_started ? "download read failed: " : "download failed: ";
        return fail(prefix + curl_text(code, detail.data()));
    }
    std::uint64_t n = transfer.buffer.size();
    emit_progress(events, slug, "download", n, std::max(transfer.total, n), 0);
    return std::move(transfer.buffer);
}

}  // namespace zandori::install
