#include "install/download.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <thread>

#include "install/content_length.hpp"
#include "install/download_limit.hpp"
#include "install/package_address.hpp"
#include "logging/log.hpp"
#include "net/http_get.hpp"

namespace zandori::install {
namespace {

constexpr std::chrono::milliseconds connect_timeout{30000};
constexpr long max_redirects = 5;
constexpr long read_piece = 65536;
constexpr std::string_view cancelled_text = "install cancelled";

// How a try ended, when it did not bring the rest of the package.
enum class Verdict { none, failed, try_again, paused, cancelled };

struct Download {
    Download(std::string_view slug, const std::string& url, EventEmitter& events, const Clock& clock,
             const AnnouncedSizeCheck& check_announced, const DownloadRules& rules, DownloadControl* control)
        : slug(slug),
          url(url),
          events(events),
          clock(clock),
          check_announced(check_announced),
          rules(rules),
          control(control),
          sink(slug, rules.memory_bound) {}

    std::string_view slug;
    const std::string& url;
    EventEmitter& events;
    const Clock& clock;
    const AnnouncedSizeCheck& check_announced;
    const DownloadRules& rules;
    DownloadControl* control;

    PackageSink sink;
    bool body_seen = false;  // from then on a broken connection is taken up again
    std::uint64_t total = 0;
    // The body is content-coded: its bytes cannot be held against the announced size.
    bool coded = false;
    std::optional<std::uint64_t> checked_total;
    // Proves that a resumed body belongs to the same package: the strong
    // ETag, else a strong Last-Modified. Empty when there is neither.
    std::string validator;
    // The count the events show: it never passes the total, and goes back
    // only once for each start-over against a package of another size.
    std::uint64_t shown = 0;
    // What was taken was dropped; the next whole answer says whether the figure starts anew.
    bool starting_over = false;
    std::optional<Throttle> throttle;
    RateLimiter limiter;

    // The try under way.
    bool ranged = false;
    Verdict verdict = Verdict::none;
    std::string reason;
};

Result<void> stop(Download& d, Verdict verdict, std::string reason) {
    d.verdict = verdict;
    d.reason = std::move(reason);
    return fail(d.reason);
}

// The state the user put the download in, as a reason to stop the try.
std::optional<std::string> control_stop(Download& d) {
    if (!d.control) return std::nullopt;
    switch (d.control->state()) {
        case DownloadControl::State::running:
            return std::nullopt;
        case DownloadControl::State::paused:
            d.verdict = Verdict::paused;
            d.reason = "download paused";
            return d.reason;
        case DownloadControl::State::cancelled:
            d.verdict = Verdict::cancelled;
            d.reason = cancelled_text;
            return d.reason;
    }
    return std::nullopt;
}

// A weak ETag may name an equivalent, not an identical, body, so If-Range
// takes only a strong one. A date stands in only for a package that has no
// ETag at all, and only when the answer's own Date is at least a second
// later: a change within the second Last-Modified names would go unseen.
std::string validator_of(const net::ResponseHead& head) {
    if (auto etag = head.field("etag"); etag && !etag->empty()) {
        return etag->starts_with("W/") ? std::string() : std::string(*etag);
    }
    auto modified = head.field("last-modified");
    auto date = head.field("date");
    if (!modified || !date) return {};
    auto modified_at = net::http_date_seconds(*modified);
    auto sent_at = net::http_date_seconds(*date);
    if (!modified_at || !sent_at || *sent_at - *modified_at < 1) return {};
    return std::string(*modified);
}

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// "bytes <first>-<last>/<complete or *>": whether it continues at `reached`
// a package of `total` bytes (0: size unknown), with the body length the
// answer announced (none: not announced). A range that ends before the last
// byte is taken: what it brings is the package's, and the rest is asked for
// again once it ends.
bool continues_at(std::string_view range, std::uint64_t reached, std::uint64_t total,
                  std::optional<std::uint64_t> body_length) {
    if (!range.starts_with("bytes ")) return false;
    range.remove_prefix(6);
    auto dash = range.find('-');
    auto slash = range.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return false;
    auto first = number(range.substr(0, dash));
    auto last = number(range.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *first != reached || *last < *first) return false;
    if (body_length && *body_length != *last - *first + 1) return false;
    std::string_view complete = range.substr(slash + 1);
    if (complete != "*") {
        auto whole = number(complete);
        if (!whole || *last >= *whole || (total > 0 && *whole != total)) return false;
    }
    return total == 0 || *last < total;
}

bool content_coded(const net::ResponseHead& head) {
    auto coding = head.field("content-encoding");
    return coding && !coding->empty() && *coding != "identity";
}

// A start-over against a package of another size shows its figure from 0,
// once, with the new total; one of the same size keeps the figure it had.
void announce_start_over(Download& d, std::uint64_t new_total) {
    if (!d.starting_over) return;
    d.starting_over = false;
    if (new_total == d.total) return;
    d.shown = 0;
    emit_progress(d.events, d.slug, "restarted", 0, new_total, 0);
    if (d.throttle) d.throttle->restart(0);
}

// Drops what was taken, for a download that starts over.
Result<void> start_over(Download& d) {
    d.starting_over = true;
    return d.sink.restart();
}

Result<void> on_head(Download& d, const net::ResponseHead& head) {
    const long status = head.status;
    if (status / 100 == 1) return {};
    auto location = head.field("location");
    if (status / 100 == 3 && location) {
        // libcurl follows this one; a redirect may not leave the allowed addresses.
        std::string target =
            resolve_location(head.effective_url.empty() ? d.url : head.effective_url, std::string(*location));
        if (!allowed_package_address(target)) {
            return stop(d, Verdict::failed,
                        "download failed: redirected to an address that is neither https nor loopback: " +
                            (target.empty() ? std::string(*location) : target));
        }
        return {};
    }
    if (status >= 400) {
        if (d.body_seen) return stop(d, Verdict::try_again, "status code " + std::to_string(status));
        std::string text = "download failed: " + head.effective_url + ": status code " + std::to_string(status);
        if (head.redirect_count > 0) text += " (redirected from " + d.url + ")";
        return stop(d, Verdict::failed, text);
    }
    if (status == 206 && d.ranged) {
        auto range = head.field("content-range");
        auto length = head.field("content-length");
        std::optional<std::uint64_t> body_length;
        if (length) body_length = number(*length);
        if (!range || (length && !body_length) || content_coded(head) ||
            !continues_at(*range, d.sink.size(), d.total, body_length)) {
            d.validator.clear();
            return stop(d, Verdict::try_again, "the server's range does not continue the package");
        }
        std::string current = validator_of(head);
        if (!current.empty() && current != d.validator) {
            d.validator.clear();
            return stop(d, Verdict::try_again, "the package changed on the server");
        }
        d.limiter.restart();
        return {};
    }
    if (status == 206) {
        return stop(d, Verdict::failed, "download failed: " + head.effective_url + ": part of a package was sent");
    }
    // A whole package: the first answer, or a server that ignored the range
    // or whose package changed since. It replaces whatever came before.
    if (d.sink.size() > 0) {
        if (auto restarted = start_over(d); !restarted) {
            return stop(d, Verdict::failed, "download read failed: " + restarted.error());
        }
    }
    auto content_length = head.field("content-length");
    const std::uint64_t total = content_length ? parse_content_length(*content_length) : 0;
    if (total > 0 && d.check_announced && d.checked_total != total) {
        d.checked_total = total;
        if (auto fits = d.check_announced(total); !fits) return stop(d, Verdict::failed, fits.error());
    }
    announce_start_over(d, total);
    d.total = total;
    d.coded = content_coded(head);
    d.validator = validator_of(head);
    if (!d.body_seen) {
        d.body_seen = true;
        emit_progress(d.events, d.slug, "download", 0, d.total, 0);
        d.throttle.emplace(d.clock);
    }
    if (auto ready = d.sink.expect(d.total); !ready) {
        return stop(d, Verdict::failed, "download read failed: " + ready.error());
    }
    d.limiter.restart();
    return {};
}

void pace(Download& d, std::size_t piece_bytes) {
    const std::uint64_t limit = d.rules.speed_limit ? d.rules.speed_limit() : 0;
    auto wait = d.limiter.owed(piece_bytes, std::chrono::steady_clock::now(), limit);
    if (wait <= std::chrono::steady_clock::duration::zero()) return;
    // A pause or a cancel cuts the wait short; the next look at the control sees it.
    if (d.control) {
        d.control->sleep_for(wait);
    } else {
        std::this_thread::sleep_for(wait);
    }
}

Result<void> on_piece(Download& d, std::string_view piece) {
    if (auto stopped = control_stop(d)) return fail(*stopped);
    if (auto taken = d.sink.append(piece); !taken) {
        return stop(d, Verdict::failed, "download read failed: " + taken.error());
    }
    d.shown = std::max(d.shown, d.sink.size());
    if (d.total > 0) d.shown = std::min(d.shown, d.total);
    if (d.throttle) {
        if (auto bps = d.throttle->due(d.shown)) emit_progress(d.events, d.slug, "download", d.shown, d.total, *bps);
    }
    pace(d, piece.size());
    return {};
}

std::string transport_text(const net::GetFailure& failure) {
    if (failure.body_cut_short) return "response body closed before all bytes were read";
    std::string text = failure.summary;
    if (!failure.detail.empty()) text += ": " + failure.detail;
    return text;
}

Verdict judge(Download& d, const Result<net::GetOutcome>& outcome) {
    if (!outcome) {
        d.reason = "download failed: " + outcome.error();
        return Verdict::failed;
    }
    const auto& failure = outcome->failure;
    if (!failure) {
        // A whole answer is checked by its length; a range must also bring the package to its end.
        if (d.total > 0 && !d.coded && d.sink.size() < d.total) {
            d.reason = "the answer ended at byte " + std::to_string(d.sink.size()) + " of " + std::to_string(d.total);
            return Verdict::try_again;
        }
        return Verdict::none;
    }
    if (d.verdict != Verdict::none) return d.verdict;
    if (failure->stopped_because && !failure->stalled) {
        // A hook that threw: nothing a new try would change.
        d.reason = *failure->stopped_because;
        return Verdict::failed;
    }
    d.reason = failure->stopped_because ? *failure->stopped_because : transport_text(*failure);
    if (!d.body_seen) {
        d.reason = "download failed: " + d.reason;
        return Verdict::failed;
    }
    return Verdict::try_again;
}

// The next try's request: from the byte reached when the server can prove
// it still has the same package, else from the start.
Result<net::GetRequest> next_request(Download& d) {
    net::GetRequest request{.url = d.url,
                            .user_agent = net::library_agent(),
                            .max_redirects = max_redirects,
                            .connect_timeout = connect_timeout,
                            .stall_limit = d.rules.stall_limit,
                            // Packages are archives already; a coded transfer would
                            // also hide the size the free-space check needs.
                            .accept_encoding = "identity",
                            .ignore_environment_proxy = true,
                            .read_piece_bytes = read_piece};
    d.ranged = false;
    if (d.sink.size() == 0) return request;
    if (d.validator.empty()) {
        if (auto restarted = start_over(d); !restarted) return fail("download read failed: " + restarted.error());
        return request;
    }
    request.header_lines = {"Range: bytes=" + std::to_string(d.sink.size()) + "-", "If-Range: " + d.validator};
    d.ranged = true;
    return request;
}

std::string duration_text(std::chrono::milliseconds wait) {
    if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
    return std::to_string(wait.count()) + " ms";
}

}  // namespace

Result<Package> fetch_package(std::string_view slug, const std::string& url, EventEmitter& events, const Clock& clock,
                              const AnnouncedSizeCheck& check_announced, const DownloadRules& rules,
                              DownloadControl* control) {
    if (!allowed_package_address(url)) {
        return fail("download failed: package address must be https (or http to a loopback address): " + url);
    }
    Download d(slug, url, events, clock, check_announced, rules, control);
    std::size_t failed_tries = 0;
    for (;;) {
        if (control && control->state() == DownloadControl::State::paused) {
            emit_progress(events, slug, "paused", d.shown, d.total, 0);
            if (control->wait_while_paused() == DownloadControl::State::cancelled)
                return fail(std::string(cancelled_text));
            if (d.throttle) d.throttle->restart(d.shown);
        }
        if (control && control->state() == DownloadControl::State::cancelled) return fail(std::string(cancelled_text));

        auto request = next_request(d);
        if (!request) return Error{request.error()};
        if (control) request->stop_check = [&d] { return control_stop(d); };
        d.verdict = Verdict::none;
        const std::uint64_t reached_before = d.sink.size();
        auto outcome = net::get(
            *request, [&](const net::ResponseHead& head) { return on_head(d, head); },
            [&](std::string_view piece) { return on_piece(d, piece); });

        switch (judge(d, outcome)) {
            case Verdict::none: {
                const std::uint64_t n = d.sink.size();
                emit_progress(events, slug, "download", n, std::max(d.total, n), 0);
                auto package = d.sink.finish();
                if (!package) return fail("download read failed: " + package.error());
                return package;
            }
            case Verdict::failed:
                return fail(d.reason);
            case Verdict::cancelled:
                return fail(std::string(cancelled_text));
            case Verdict::paused:
                continue;
            case Verdict::try_again:
                break;
        }
        if (d.sink.size() > reached_before && d.sink.size() - reached_before >= rules.bytes_that_renew_tries) {
            failed_tries = 0;
        }
        if (failed_tries == rules.retry_waits.size()) {
            if (failed_tries == 0) return fail("download read failed: " + d.reason);
            return fail("download read failed: " + d.reason + " (gave up after " + std::to_string(failed_tries + 1) +
                        " tries)");
        }
        if (control && control->retries_ended()) return fail("download read failed: " + d.reason);
        const auto wait = rules.retry_waits[failed_tries++];
        logging::warn("zandori::install", "the download of \"" + std::string(slug) + "\" broke off at byte " +
                                              std::to_string(d.sink.size()) + " (" + d.reason + "); trying again in " +
                                              duration_text(wait));
        if (control) {
            control->sleep_for(wait);
            if (control->retries_ended()) return fail("download read failed: " + d.reason);
        } else {
            std::this_thread::sleep_for(wait);
        }
    }
}

}  // namespace zandori::install
