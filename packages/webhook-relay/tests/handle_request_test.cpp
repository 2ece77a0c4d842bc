/*
 * Runs requests through handle_request without any network, checking the status, type and body it
 * returns. The fixture supplies a real registry and replaces delivery with a function that records
 * its arguments and returns a status chosen by the test. Tests then look at three things: the
 * answer, what was delivered, and what the registry holds afterwards. Most of them walk a table of
 * rows over one shared fixture, so state that a row changes is reset or registered again inside
 * the loop.
 */
#include "handle_request.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace webhook_relay {
namespace {

using ::testing::UnorderedElementsAre;

// Owns its strings, because delivery receives views that need not outlive the call.
struct DeliveryCall {
    std::uint16_t port;
    std::string target;
    std::string body;
};

// Routes with a registry holding keyjam on 9000 and a delivery that records
// each call and answers with `game_status`.
class Routes : public ::testing::Test {
protected:
    // Reads game_status_ at the time of each delivery, not when the fixture is built, so a test
    // can change the game's answer between requests.
    Routes() {
        context_.registry = std::make_shared<GameRegistry>(system_monotonic_clock());
        context_.registry->register_game("keyjam", 9000);
        context_.activity = std::make_shared<ActivityLog>(system_monotonic_clock(), nullptr);
        context_.deliver = [this](std::uint16_t port, std::string_view target, std::string_view body) {
            calls_.push_back({port, std::string(target), std::string(body)});
            return game_status_;
        };
    }

    // The request needs a Responder, but the answer is taken from the return value, so the
    // callback does nothing.
    Answer handle(std::string method, std::string url, std::string body = {}) {
        const IncomingRequest request{std::move(method), std::move(url), std::move(body), Responder([](Answer) {})};
        return handle_request(context_, request);
    }

    RelayContext context_;
    std::vector<DeliveryCall> calls_;
    std::optional<unsigned> game_status_ = 200;
};

// Paths match exactly, including case, trailing slash and percent escapes, and the query string is
// left out of the comparison. /games takes any method, while /register and /unregister need an
// upper-case POST and otherwise fall through to 404. In "/webhook?/" the slash belongs to the
// query, so the path is plain "/webhook" and does not match.
TEST_F(Routes, RoutesAreTestedInOrderWithExactPaths) {
    struct Row {
        const char* method;
        const char* url;
        unsigned status;
        std::string_view content_type;
        const char* body;
    };
    const Row rows[] = {
        {"GET", "/games", 200, JSON_TYPE, R"(["keyjam"])"},
        {"POST", "/games", 200, JSON_TYPE, R"(["keyjam"])"},
        {"DELETE", "/games?x=1", 200, JSON_TYPE, R"(["keyjam"])"},
        {"GET", "/games/", 404, TEXT_TYPE, "not found"},
        {"GET", "/Games", 404, TEXT_TYPE, "not found"},
        {"GET", "/games%2F", 404, TEXT_TYPE, "not found"},
        {"GET", "/register", 404, TEXT_TYPE, "not found"},
        {"PUT", "/register", 404, TEXT_TYPE, "not found"},
        {"post", "/register", 404, TEXT_TYPE, "not found"},
        {"GET", "/unregister", 404, TEXT_TYPE, "not found"},
        {"POST", "/register/", 404, TEXT_TYPE, "not found"},
        {"POST", "/register?x", 400, TEXT_TYPE, "bad request"},
        {"POST", "/unregister?x", 200, TEXT_TYPE, "ok"},
        {"GET", "/webhook", 404, TEXT_TYPE, "not found"},
        {"GET", "/webhook?/", 404, TEXT_TYPE, "not found"},
        {"GET", "/webhook/", 400, TEXT_TYPE, "usage: /webhook/<game>/<event>"},
        {"GET", "/", 404, TEXT_TYPE, "not found"},
        {"GET", "*", 404, TEXT_TYPE, "not found"},
        {"GET", "http://127.0.0.1:9870/games", 404, TEXT_TYPE, "not found"},
    };
    for (const auto& row : rows) {
        // Several rows share a URL and differ only in method, so the trace names both.
        SCOPED_TRACE(std::string(row.method) + " " + row.url);
        const Answer answer = handle(row.method, row.url);
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(answer.content_type, row.content_type);
        EXPECT_EQ(answer.body, row.body);
    }
    // No row names both a game and an event, so nothing may have been delivered.
    EXPECT_TRUE(calls_.empty());
}

// The two routes treat bad input differently: /register answers 400 and leaves the registry alone,
// while /unregister answers ok to an unknown slug, an empty body or a malformed one, and removes
// nothing.
TEST_F(Routes, RegistrationChangesTheRegistryOnlyWhenTheBodyIsValid) {
    struct Row {
        const char* name;
        const char* path;
        std::string body;
        unsigned status;
        const char* answer;
        std::vector<std::string> slugs_after;
    };
    const Row rows[] = {
        {"register", "/register", R"({"slug":"crowd-quiz","port":9001})", 200, "ok", {"keyjam", "crowd-quiz"}},
        {"register array form", "/register", R"(["crowd-quiz",9001])", 200, "ok", {"keyjam", "crowd-quiz"}},
        {"register bad port", "/register", R"({"slug":"crowd-quiz","port":-1})", 400, "bad request", {"keyjam"}},
        {"register non-UTF-8 body counts as empty",
         "/register",
         "{\"slug\":\"k\xFF\",\"port\":1}",
         400,
         "bad request",
         {"keyjam"}},
        {"unregister", "/unregister", R"({"slug":"keyjam"})", 200, "ok", {}},
        {"unregister unknown slug", "/unregister", R"({"slug":"nobody"})", 200, "ok", {"keyjam"}},
        {"unregister empty body", "/unregister", "", 200, "ok", {"keyjam"}},
        {"unregister malformed body", "/unregister", "{slug:keyjam}", 200, "ok", {"keyjam"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a registry that holds only keyjam, so slugs added or removed by
        // earlier rows cannot affect slugs_after.
        context_.registry = std::make_shared<GameRegistry>(system_monotonic_clock());
        context_.registry->register_game("keyjam", 9000);
        const Answer answer = handle("POST", row.path, row.body);
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(answer.content_type, TEXT_TYPE);
        EXPECT_EQ(answer.body, row.answer);
        auto slugs = context_.registry->registered_slugs();
        // The registry promises no order for its list, so both sides are sorted before they are
        // compared.
        std::ranges::sort(slugs);
        auto expected = row.slugs_after;
        std::ranges::sort(expected);
        EXPECT_EQ(slugs, expected);
    }
}

// None of the slugs contains a space, so any space found would come from the JSON formatting. The
// list is parsed before comparing because its order is not fixed.
TEST_F(Routes, GameListIsCompactJson) {
    context_.registry->register_game("", 1);
    context_.registry->register_game("crowd-quiz", 9001);
    const Answer answer = handle("GET", "/games");
    EXPECT_EQ(answer.body.find(' '), std::string::npos);
    EXPECT_THAT(nlohmann::json::parse(answer.body).get<std::vector<std::string>>(),
                UnorderedElementsAre("keyjam", "", "crowd-quiz"));

    // With no games the answer must still be an empty array, not null.
    context_.registry = std::make_shared<GameRegistry>(system_monotonic_clock());
    EXPECT_EQ(handle("GET", "/games").body, "[]");
}

// The slug is matched as written, without decoding or folding case, and the rest of the URL goes
// on behind /webhook/. An event is required before any query, so "/webhook/keyjam/?user=a" is a
// usage error. A body that is not valid UTF-8 is still delivered, but as an empty one.
TEST_F(Routes, WebhookUrlsDecideWhatIsDelivered) {
    struct Row {
        const char* name;
        const char* method;
        const char* url;
        std::string body;
        unsigned status;
        const char* answer;
        // Empty means that the request must be answered without any delivery.
        std::optional<std::string> delivered_target;
        std::string delivered_body;
    };
    const Row rows[] = {
        {"query string passes on", "POST", "/webhook/keyjam/gift?user=a", R"({"n":1})", 200, "ok",
         "/webhook/gift?user=a", R"({"n":1})"},
        {"deeper event path", "POST", "/webhook/keyjam/a/b", "x", 200, "ok", "/webhook/a/b", "x"},
        {"any method is delivered", "GET", "/webhook/keyjam/like", "", 200, "ok", "/webhook/like", ""},
        {"non-UTF-8 body arrives empty", "POST", "/webhook/keyjam/gift", "\xC0\xAF", 200, "ok", "/webhook/gift", ""},
        {"no game", "POST", "/webhook/", "", 400, "usage: /webhook/<game>/<event>", std::nullopt, ""},
        {"no event", "POST", "/webhook/keyjam", "", 400, "usage: /webhook/<game>/<event>", std::nullopt, ""},
        {"empty event", "POST", "/webhook/keyjam/", "", 400, "usage: /webhook/<game>/<event>", std::nullopt, ""},
        {"empty game", "POST", "/webhook//gift", "", 400, "usage: /webhook/<game>/<event>", std::nullopt, ""},
        {"query but no event name", "POST", "/webhook/keyjam/?user=a", "", 400, "usage: /webhook/<game>/<event>",
         std::nullopt, ""},
        {"game differs in case", "POST", "/webhook/Keyjam/gift", "", 404, "no running game \"Keyjam\"", std::nullopt,
         ""},
        {"game is not decoded", "POST", "/webhook/key%6Aam/gift", "", 404, "no running game \"key%6Aam\"", std::nullopt,
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Calls from the row before would otherwise be counted for this one.
        calls_.clear();
        const Answer answer = handle(row.method, row.url, row.body);
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(answer.content_type, TEXT_TYPE);
        EXPECT_EQ(answer.body, row.answer);
        // Refused requests end here; there is no recorded call for the checks below to index.
        if (!row.delivered_target) {
            EXPECT_TRUE(calls_.empty());
            continue;
        }
        ASSERT_EQ(calls_.size(), 1u);
        EXPECT_EQ(calls_[0].port, 9000);
        EXPECT_EQ(calls_[0].target, *row.delivered_target);
        EXPECT_EQ(calls_[0].body, row.delivered_body);
    }
}

// The line runs between 399 and 400: any status below 400 in the table counts as taken, while 400,
// 500 or no status at all gives 502 and removes the game.
TEST_F(Routes, GameAnswerDecidesOutcomeAndFailureUnregisters) {
    struct Row {
        const char* name;
        std::optional<unsigned> game_status;
        unsigned status;
        const char* answer;
        bool still_registered;
    };
    const Row rows[] = {
        {"game took it", 200, 200, "ok", true},
        {"redirect counts as taken", 302, 200, "ok", true},
        {"399 counts as taken", 399, 200, "ok", true},
        {"game refused with 400", 400, 502, "game not reachable", false},
        {"game failed with 500", 500, 502, "game not reachable", false},
        {"no answer in time", std::nullopt, 502, "game not reachable", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A failing row drops the slug, so it is registered again before each delivery.
        context_.registry->register_game("keyjam", 9000);
        game_status_ = row.game_status;
        const Answer answer = handle("POST", "/webhook/keyjam/gift");
        EXPECT_EQ(answer.status, row.status);
        EXPECT_EQ(answer.body, row.answer);
        EXPECT_EQ(context_.registry->port_of("keyjam").has_value(), row.still_registered);
    }
    // Once dropped, the game is refused without another delivery.
    calls_.clear();
    // The last row failed and left keyjam unregistered, so this request finds no game.
    EXPECT_EQ(handle("POST", "/webhook/keyjam/gift").status, 404u);
    EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace webhook_relay
