/*
 * Tests downloading from its smallest parts up to a whole fetch. Tables pin how an announced size
 * is parsed, when a progress event is due and at what rate, and which addresses may be fetched.
 * The Download fixture then fetches from a loopback HttpServer whose handler picks a reply by
 * path, and compares the package, the recorded events or the error text. The clock is passed in,
 * so the expected rates do not depend on the machine's speed. One recorder serves a whole test, so
 * tests that loop over rows clear its progress before each fetch.
 */
#include <gtest/gtest.h>

#include <limits>

#include "http_server.hpp"
#include "install/content_length.hpp"
#include "install/download.hpp"
#include "install/package_address.hpp"
#include "recorded_events.hpp"

using namespace zandori;
using fixtures::Progress;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t max64 = std::numeric_limits<std::uint64_t>::max();

// 7 and 26 share no factor, so the text begins a, h, o, v, c and passes through all 26 letters
// before it repeats. Neighbouring bytes differ, so a misplaced stretch shows up, which a body of
// one repeated letter would hide.
std::string body_of(std::size_t size) {
    std::string body;
    for (std::size_t i = 0; i < size; ++i) body.push_back(static_cast<char>('a' + i * 7 % 26));
    return body;
}

std::string text_of(const install::Package& package) { return {package.bytes()->begin(), package.bytes()->end()}; }

}  // namespace

// Text that does not parse gives 0, the same as an announced 0, so a caller cannot tell the two
// apart. The value must be digits to its very end: "1e3" gives 0, not the 1 read before the
// letter.
TEST(ContentLength, OnlyAnOptionalPlusAndDigitsCount) {
    struct Row {
        const char* value;
        std::uint64_t expected;
    };
    // The largest 64-bit value is still accepted, and the next one up gives 0 instead of wrapping
    // or sticking at the maximum. Leading zeros do not count towards overflow.
    const Row rows[] = {
        {"1024", 1024},
        {"+1024", 1024},
        {"0", 0},
        {"", 0},
        {"+", 0},
        {"-", 0},
        {"-1", 0},
        {"1e3", 0},
        {" 12", 0},
        {"12 ", 0},
        {"0x10", 0},
        {"++1", 0},
        {"18446744073709551615", max64},
        {"18446744073709551616", 0},
        {"99999999999999999999", 0},
        {"000000000000000000000000042", 42},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        EXPECT_EQ(install::parse_content_length(row.value), row.expected);
    }
}

// A call that returns a rate moves the starting point for the next one, in both time and bytes; a
// call that returns nothing leaves it alone. So the event at 1300 counts 900 - 400 = 500 bytes
// over 150 ms, which is 3333 a second, although 500 bytes were already reported at 1200.
TEST(Throttle, SpacesEventsAtLeastFifteenHundredthsOfASecondApart) {
    // Clock readings in milliseconds; the first is taken when the body starts.
    const int readings[] = {1000, 1100, 1150, 1200, 1300, 1400, 1250, 2400};
    // Eight readings serve the start and the seven steps, so each call of due() may read the clock
    // just once; an extra reading would shift the rows after it.
    std::size_t next = 0;
    install::Throttle throttle(
        [&] { return std::chrono::steady_clock::time_point(std::chrono::milliseconds(readings[next++])); });
    struct Step {
        const char* name;
        std::uint64_t downloaded;
        std::optional<std::uint64_t> bps;
    };
    // The reading 1250 lies before the last event at 1300. It yields no event and does not move
    // the starting point, as the last row shows: 2050 - 900 = 1150 bytes over 2400 - 1300 = 1100
    // ms is 1045 a second.
    const Step steps[] = {
        {"0.10 s after the start", 100, std::nullopt},
        {"0.15 s after the start: 400 bytes / 0.15 s", 400, 2666},
        {"0.05 s after that event", 500, std::nullopt},
        {"0.15 s after it: 500 new bytes", 900, 3333},
        {"0.10 s after it", 1000, std::nullopt},
        {"clock reads earlier: elapsed 0", 1050, std::nullopt},
        {"1.1 s after the last event: 1150 bytes", 2050, 1045},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(throttle.due(step.downloaded), step.bps);
    }
}

TEST(Throttle, RateIsTruncatedAndSaturated) {
    struct Row {
        const char* name;
        double bytes, seconds;
        std::uint64_t expected;
    };
    // 1000 / 0.3 is 3333.3, cut to 3333. 0 / 0 is not a number and 1e30 / 0.15 exceeds 64 bits;
    // converting either straight to an integer is undefined in C++, so each needs a result of its
    // own.
    const Row rows[] = {
        {"truncated", 1000, 0.3, 3333},
        {"nothing new", 0, 0.2, 0},
        {"not a number", 0, 0, 0},
        {"beyond the range", 1e30, 0.15, max64},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(install::bytes_per_second(row.bytes, row.seconds), row.expected);
    }
}

TEST(PackageAddress, HttpsOrLoopbackHttpOnly) {
    struct Row {
        const char* url;
        bool allowed;
    };
    // The whole host decides, not how the text begins: 127.0.0.1.example.com starts like the
    // loopback address but names another host. The scheme counts too, so ftp is refused even to
    // loopback.
    const Row rows[] = {
        {"https://cdn.example.com/keyjam.zip", true},
        {"http://127.0.0.1:8080/a.zip", true},
        {"http://localhost/a.zip", true},
        {"http://[::1]:9/a.zip", true},
        {"http://example.com/a.zip", false},
        {"http://127.0.0.1.example.com/a.zip", false},
        {"ftp://127.0.0.1/a.zip", false},
        {"file:///etc/passwd", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(install::allowed_package_address(row.url), row.allowed);
    }
}

class Download : public ::testing::Test {
protected:
    // Without new tries, a broken connection ends the download at once.
    Result<install::Package> fetch(const std::string& url, install::Clock clock = fixtures::SteppingClock{0ms}) {
        install::DownloadRules rules;
        rules.retry_waits.clear();
        return install::fetch_package("keyjam", url, events_, clock, {}, rules);
    }
    // Only `progress` is cleared between rows; `names` and `member_orders` keep growing, so their
    // front() is the first event of the whole test.
    fixtures::RecordedEvents events_;
};

TEST_F(Download, BodiesArriveWholeWithTheirFirstAndFinalEvents) {
    const std::string body = body_of(300000);
    // `body` is captured by reference and declared before the server, so it is still there for as
    // long as the server can answer.
    fixtures::HttpServer server([&](const std::string& path) {
        if (path == "/sized") return fixtures::ok(body);
        if (path == "/chunked") return fixtures::chunked(body);
        if (path == "/gzip") return fixtures::ok(fixtures::gzip(body), "Content-Encoding: gzip\r\n");
        if (path == "/hop") return fixtures::status(302, "Found", "Location: /sized\r\n");
        // ok() writes the length without a sign, so the reply with "+5" is spelled out in full.
        if (path == "/plus")
            return fixtures::Reply{"HTTP/1.1 200 OK\r\nContent-Length: +5\r\nConnection: close\r\n\r\nhello"};
        return fixtures::status(404, "Not Found");
    });
    const auto coded = fixtures::gzip(body).size();
    struct Row {
        const char* path;
        std::string expected;
        // Total that the first event must carry: the Content-Length of the final response, or 0
        // when it has none, as with chunks. /gzip announces its coded length, and /hop that of
        // /sized, not that of the redirect.
        std::uint64_t announced;
    };
    // Packages are asked for uncoded; a server that codes one anyway still has it decoded.
    const Row rows[] = {
        {"/sized", body, body.size()}, {"/chunked", body, 0}, {"/gzip", body, coded},
        {"/hop", body, body.size()},   {"/plus", "hello", 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        events_.progress.clear();
        auto package = fetch(server.url(row.path));
        ASSERT_TRUE(package.ok()) << package.error();
        // With EXPECT_TRUE a mismatch does not print both 300000-byte texts.
        EXPECT_TRUE(text_of(*package) == row.expected);
        // A clock that never moves lets no event through between these two.
        const std::uint64_t n = row.expected.size();
        // The closing total is at least the bytes received, which are counted after decoding:
        // /chunked goes from 0 to 300000, and /gzip from its coded length to 300000.
        std::vector<Progress> expected = {{"keyjam", "download", 0, row.announced, 0},
                                          {"keyjam", "download", n, std::max(row.announced, n), 0}};
        EXPECT_EQ(events_.progress, expected);
    }
    EXPECT_EQ(events_.names.front(), "install-progress");
    EXPECT_EQ(events_.member_orders.front(), "slug,phase,downloaded,total,bps,");
    auto head = server.requests().front();
    EXPECT_NE(head.find("Accept-Encoding: identity"), std::string::npos) << head;
    EXPECT_NE(head.find("User-Agent: libcurl/"), std::string::npos) << head;
}

TEST_F(Download, ProgressBetweenReadsCarriesTheRateSinceThePreviousEvent) {
    const std::string body = body_of(4000);
    fixtures::HttpServer server([&](const std::string&) {
        auto reply = fixtures::ok(body);
        // The first piece holds the headers and 1000 bytes of the body. The server sends whatever
        // the list leaves over as a last piece, here the final 1000 bytes, and the pauses give the
        // client time to read each piece by itself.
        reply.pieces = {reply.bytes.size() - 3000, 1000, 1000};
        reply.pause = 50ms;
        return reply;
    });
    // Each reading is one second after the previous one, so every read is due
    // an event whose rate is exactly the bytes read since the last one.
    auto package = fetch(server.url("/"), fixtures::SteppingClock{1s});
    ASSERT_TRUE(package.ok()) << package.error();
    const auto& events = events_.progress;
    // The opening event, at least two reads and the closing event. The exact number is left open
    // because reads need not match the pieces sent.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events.front(), (Progress{"keyjam", "download", 0, 4000, 0}));
    EXPECT_EQ(events.back(), (Progress{"keyjam", "download", 4000, 4000, 0}));
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].total, 4000u);
        EXPECT_EQ(events[i].bps, events[i].downloaded - events[i - 1].downloaded);
    }
    // The last read already reports all 4000 bytes; the closing event repeats that amount with a
    // rate of 0.
    EXPECT_EQ(events[events.size() - 2].downloaded, 4000u);
}

TEST_F(Download, FailuresHaveTheirTexts) {
    fixtures::HttpServer server([](const std::string& path) {
        if (path == "/gone") return fixtures::status(302, "Found", "Location: /missing\r\n");
        if (path == "/missing") return fixtures::status(404, "Not Found");
        if (path == "/broken") return fixtures::status(500, "Internal Server Error");
        if (path == "/loop") return fixtures::status(302, "Found", "Location: /loop\r\n");
        if (path == "/away") return fixtures::status(302, "Found", "Location: http://example.com/a.zip\r\n");
        // /cut and /stall get this reply. The cut at 50000 counts from the status line on, so
        // fewer than 50000 of the announced 100000 body bytes arrive. /huge is shorter than the
        // cut and goes out whole, but falls short of its announced length.
        auto reply = fixtures::ok(std::string(100000, 'x'));
        if (path == "/huge")
            reply = {"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\nConnection: close\r\n\r\nabc"};
        reply.stall_after = 50000;
        reply.pause = path == "/stall" ? 300ms : 0ms;
        return reply;
    });
    struct Row {
        const char* name;
        std::string url;
        std::string error;  // the whole text, or its start when `prefix_only`
        bool prefix_only;
        std::size_t events;             // only the first "download" event, when any
        std::uint64_t first_total = 0;  // the announced size it carries
    };
    const Row rows[] = {
        {"404 after a redirect", server.url("/gone"),
         "download failed: " + server.url("/missing") + ": status code 404 (redirected from " + server.url("/gone") +
             ")",
         false, 0},
        {"500", server.url("/broken"), "download failed: " + server.url("/broken") + ": status code 500", false, 0},
        {"redirect loop", server.url("/loop"), "download failed: Number of redirects hit maximum amount", true, 0},
        {"redirect off the allowed addresses", server.url("/away"),
         "download failed: redirected to an address that is neither https nor loopback: http://example.com/a.zip",
         false, 0},
        {"truncated body", server.url("/cut"), "download read failed: response body closed before all bytes were read",
         false, 1, 100000},
        {"stall, then the server goes away", server.url("/stall"),
         "download read failed: response body closed before all bytes were read", false, 1, 100000},
        // Reported as announced; only the buffer's reservation is capped.
        {"huge announced size", server.url("/huge"),
         "download read failed: response body closed before all bytes were read", false, 1, 9223372036854775807u},
        {"nobody listening", "http://127.0.0.1:1/a.zip", "download failed: Couldn't connect to server", true, 0},
        {"plain http elsewhere", "http://example.com/a.zip",
         "download failed: package address must be https (or http to a loopback address): http://example.com/a.zip",
         false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        events_.progress.clear();
        auto package = fetch(row.url);
        ASSERT_FALSE(package.ok());
        // These rows end in libcurl's own wording, so only the start is compared; rfind from
        // position 0 can match nowhere else.
        if (row.prefix_only) {
            EXPECT_EQ(package.error().rfind(row.error, 0), 0u) << package.error();
        } else {
            EXPECT_EQ(package.error(), row.error);
        }
        // A failure before the body begins leaves no event; one in the middle of the body leaves
        // the opening event without a closing one.
        ASSERT_EQ(events_.progress.size(), row.events);
        if (row.events == 1) {
            EXPECT_EQ(events_.progress[0], (Progress{"keyjam", "download", 0, row.first_total, 0}));
        }
    }
}
