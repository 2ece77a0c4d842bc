/*
 * Fetches a redirected address from a local test server and checks what the head and piece hooks
 * of get are given, and how a refusal or an exception from them ends the transfer. Each case wraps
 * its own hooks in recording ones that fill a fresh Seen, which is then compared with the expected
 * heads and body. A stopped transfer still yields an outcome, with the reason inside its failure.
 */
#include "net/http_get.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "../install/http_server.hpp"

namespace {

using zandori::Result;
using zandori::net::GetRequest;
using zandori::net::ResponseHead;

struct Seen {
    std::vector<long> statuses;
    std::vector<std::string> tags;  // the "x-tag" field of each head
    std::string body;
};

struct Case {
    const char* name;
    zandori::net::HeadHook head_hook;                                 // empty: keep going
    // A hook set here replaces the collecting, so the body in Seen stays empty for such a case.
    std::function<Result<void>(std::string_view, Seen&)> piece_hook;  // empty: collect the body
    std::optional<std::string> stopped_because;
    std::string body;
};

TEST(HttpGet, HooksSeeEveryHeadAndTheirFailuresStopTheTransferWithTheirText) {
    fixtures::HttpServer server([](const std::string& path) {
        if (path == "/moved") return fixtures::status(302, "Found", "Location: /file\r\nX-Tag: first\r\n");
        // The field name is spelled differently here, in the redirect and in the lookup, so
        // finding both tags shows that letter case is ignored.
        return fixtures::ok("0123456789", "x-TAG: second\r\n");
    });
    const std::vector<Case> cases = {
        {"both hooks agree", {}, {}, std::nullopt, "0123456789"},
        {"the head hook refuses",
         [](const ResponseHead&) -> Result<void> { return zandori::fail("no thanks"); },
         {},
         "no thanks",
         ""},
        {"the piece hook refuses",
         {},
         [](std::string_view, Seen&) -> Result<void> { return zandori::fail("enough"); },
         "enough",
         ""},
        {"the piece hook throws an exception",
         {},
         [](std::string_view, Seen&) -> Result<void> { throw std::runtime_error("disk full"); },
         "disk full",
         ""},
        {"the piece hook throws something else",
         {},
         [](std::string_view, Seen&) -> Result<void> { throw 7; },
         "the body could not be taken",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Seen seen;
        auto outcome = zandori::net::get(
            GetRequest{.url = server.url("/moved"), .user_agent = "test", .max_redirects = 3},
            [&](const ResponseHead& head) -> Result<void> {
                seen.statuses.push_back(head.status);
                // A head without the field still adds an empty tag, which keeps tags and statuses
                // in step.
                seen.tags.emplace_back(head.field("x-tag").value_or(""));
                // The head is recorded before the case's own hook can refuse it.
                return c.head_hook ? c.head_hook(head) : Result<void>{};
            },
            [&](std::string_view piece) -> Result<void> {
                if (c.piece_hook) return c.piece_hook(piece, seen);
                seen.body.append(piece);
                return {};
            });
        ASSERT_TRUE(outcome) << outcome.error();
        if (c.stopped_because) {
            ASSERT_TRUE(outcome->failure);
            EXPECT_EQ(outcome->failure->stopped_because, c.stopped_because);
        } else {
            ASSERT_FALSE(outcome->failure) << outcome->failure->summary << ": " << outcome->failure->detail;
            EXPECT_EQ(outcome->status, 200);
            // The redirect's head reaches the hook too, ahead of the final one.
            EXPECT_EQ(seen.statuses, (std::vector<long>{302, 200}));
            EXPECT_EQ(seen.tags, (std::vector<std::string>{"first", "second"}));
        }
        // When the head hook refuses, the piece hook is still the collecting one, so an empty body
        // shows that no bytes were delivered after the refusal.
        EXPECT_EQ(seen.body, c.body);
    }
}

}  // namespace
