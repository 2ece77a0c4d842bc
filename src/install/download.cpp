#include "install/download.hpp"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>

#include "install/content_length.hpp"
#include "install/package_address.hpp"
#include "net/http_get.hpp"
#include "platform/memory_hint.hpp"

namespace zandori::install {
namespace {

constexpr std::chrono::milliseconds connect_timeout{30000};
constexpr long max_redirects = 5;
constexpr long read_piece = 65536;
// An announced size is trusted for the up-front reservation only this far;
// a bogus huge value must not take the process down. Past it the buffer
// grows as the bytes actually arrive, and `total` still reports the value.
constexpr std::uint64_t reserve_cap = std::uint64_t(256) << 20;

struct Transfer {
    Transfer(std::string_view slug, const std::string& url, EventEmitter& events, const Clock& clock,
             const AnnouncedSizeCheck& check_announced)
        : slug(slug), url(url), events(events), clock(clock), check_announced(check_announced) {}

    std::string_view slug;
    const std::string& url;
    EventEmitter& events;
    const Clock& clock;
    const AnnouncedSizeCheck& check_announced;

    bool body_started = false;  // the final response's headers are in
    std::uint64_t total = 0;
    Package buffer;
    std::optional<Throttle> throttle;
};

// A failure stops the transfer, and its text is the download's error as it stands.
Result<void> end_of_headers(Transfer& t, const net::ResponseHead& head) {
    long status = head.status;
    if (status / 100 == 1) return {};
    auto location = head.field("location");
    if (status / 100 == 3 && location) {
        // libcurl follows this one; a redirect may not leave the allowed addresses.
        std::string target =
            resolve_location(head.effective_url.empty() ? t.url : head.effective_url, std::string(*location));
        if (!allowed_package_address(target)) {
            return fail("download failed: redirected to an address that is neither https nor loopback: " +
                        (target.empty() ? std::string(*location) : target));
        }
        return {};
    }
    if (status >= 400) {
        std::string text = "download failed: " + head.effective_url + ": status code " + std::to_string(status);
        if (head.redirect_count > 0) text += " (redirected from " + t.url + ")";
        return fail(text);
    }
    auto content_length = head.field("content-length");
    t.total = content_length ? parse_content_length(*content_length) : 0;
    if (t.total > 0 && t.check_announced) {
        if (auto fits = t.check_announced(t.total); !fits) return fits;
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
    return {};
}

Result<void> take_piece(Transfer& t, std::string_view piece) {
    try {
        // As unsigned bytes, so the copy is one memmove rather than a converting loop.
        auto* bytes = reinterpret_cast<const unsigned char*>(piece.data());
        t.buffer.insert(t.buffer.end(), bytes, bytes + piece.size());
    } catch (const std::bad_alloc&) {
        return fail("download read failed: out of memory after " + std::to_string(t.buffer.size()) + " bytes");
    }
    if (t.throttle) {
        if (auto bps = t.throttle->due(t.buffer.size())) {
            emit_progress(t.events, t.slug, "download", t.buffer.size(), t.total, *bps);
        }
    }
    return {};
}

std::string transport_text(const net::GetFailure& failure) {
    if (failure.body_cut_short) return "response body closed before all bytes were read";
    std::string text = failure.summary;
    if (!failure.detail.empty()) text += ": " + failure.detail;
    return text;
}

}  // namespace

Result<Package> fetch_package(std::string_view slug, const std::string& url, EventEmitter& events, const Clock& clock,
                              const AnnouncedSizeCheck& check_announced) {
    if (!allowed_package_address(url)) {
        return fail("download failed: package address must be https (or http to a loopback address): " + url);
    }
    Transfer transfer(slug, url, events, clock, check_announced);
    net::GetRequest request{.url = url,
                            .user_agent = net::library_agent(),
                            .max_redirects = max_redirects,
                            .connect_timeout = connect_timeout,
                            .accept_encoding = "gzip",
                            .ignore_environment_proxy = true,
                            .read_piece_bytes = read_piece};
    auto outcome = net::get(
        request, [&](const net::ResponseHead& head) { return end_of_headers(transfer, head); },
        [&](std::string_view piece) { return take_piece(transfer, piece); });
    if (!outcome) return fail("download failed: " + outcome.error());
    if (const auto& failure = outcome->failure) {
        if (failure->stopped_because) return fail(*failure->stopped_because);
        std::string prefix = transfer.body_started ? "download read failed: " : "download failed: ";
        return fail(prefix + transport_text(*failure));
    }
    std::uint64_t n = transfer.buffer.size();
    emit_progress(events, slug, "download", n, std::max(transfer.total, n), 0);
    return std::move(transfer.buffer);
}

}  // namespace zandori::install
