/*
 * Pins the exact bytes an answer turns into on the wire, given the framing of the request it
 * answers. Each row builds an answer with one of the relay's own helpers, pairs it with a framing
 * and compares the whole output, so header order and line ends are fixed along with the contents.
 */
#include <gtest/gtest.h>

#include "answer_bytes.hpp"

namespace relay_test {
namespace {

using webhook_relay::Answer;
using webhook_relay::Framing;

TEST(AnswerBytes, StatusHeadersAndBodyAsTheRequestsFramingNeeds) {
    struct Row {
        const char* name;
        Answer answer;
        Framing framing;
        const char* bytes;
    };
    // A framing gives the HTTP version as 11 or 10, whether the connection is kept, and whether
    // the request was HEAD. HTTP/1.1 keeps connections by default, so a Connection header appears
    // only when closing; HTTP/1.0 closes by default, so there it appears only when keeping. The
    // HEAD row still announces the 9 bytes of "not found" but sends none of them, and the
    // discarded answer has no Content-Type as it has no body.
    const Row rows[] = {
        {"kept HTTP/1.1",
         webhook_relay::json_answer(R"(["keyjam"])"),
         {11, true, false},
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\n\r\n[\"keyjam\"]"},
        {"closing HTTP/1.1",
         webhook_relay::text_answer(503, "overloaded"),
         {11, false, false},
         "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain; charset=UTF-8\r\nConnection: close\r\n"
         "Content-Length: 10\r\n\r\noverloaded"},
        {"kept HTTP/1.0",
         webhook_relay::text_answer(404, "not found"),
         {10, true, false},
         "HTTP/1.0 404 Not Found\r\nContent-Type: text/plain; charset=UTF-8\r\nConnection: keep-alive\r\n"
         "Content-Length: 9\r\n\r\nnot found"},
        {"closing HTTP/1.0",
         webhook_relay::text_answer(200, "ok"),
         {10, false, false},
         "HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: 2\r\n\r\nok"},
        {"HEAD",
         webhook_relay::text_answer(404, "not found"),
         {11, true, true},
         "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: 9\r\n\r\n"},
        {"discarded",
         webhook_relay::discarded_answer(),
         {11, true, false},
         "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"},
        {"refused",
         webhook_relay::text_answer(403, "forbidden"),
         {11, true, false},
         "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: 9\r\n\r\nforbidden"},
        {"game unreachable",
         webhook_relay::text_answer(502, "game not reachable"),
         {11, true, false},
         "HTTP/1.1 502 Bad Gateway\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Length: 18\r\n\r\n"
         "game not reachable"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(webhook_relay::answer_bytes(row.answer, row.framing), row.bytes);
    }
}

}  // namespace
}  // namespace relay_test
