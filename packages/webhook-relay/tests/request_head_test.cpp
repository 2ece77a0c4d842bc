/*
 * Tests two steps of reading a request: finding where the head ends in the bytes so far, and
 * parsing a whole head into the fields that decide routing, framing and connection reuse. Two
 * helpers turn the parser's step results into optionals and check on the way that a status which
 * does not belong is not returned. Tables then cover accepted heads, refused heads and end
 * offsets, and a last test feeds bytes one at a time to check that the search resumes where it
 * stopped.
 */
#include "request_head.hpp"

#include <gtest/gtest.h>

#include <string>

namespace webhook_relay {
namespace {

using namespace std::string_view_literals;

// The head, or nothing when it is refused. Given a whole head, the parser
// either takes all of it or refuses it.
std::optional<RequestHead> parsed(std::string_view bytes) {
    // The parsed fields are views into the given bytes, so the caller must keep those bytes alive
    // while it uses the result.
    RequestHead head;
    const ParseStep step = parse_request_head(bytes, head);
    // With a whole head there is nothing to wait for, so even an empty or cut-off input must be
    // refused and not reported as incomplete.
    EXPECT_NE(step.status, ParseStatus::need_more);
    if (step.status != ParseStatus::done) return std::nullopt;
    EXPECT_EQ(step.consumed, bytes.size());
    return head;
}

// Where the head ends, or nothing while it has not arrived.
std::optional<std::size_t> head_end(std::string_view bytes, std::size_t& scanned) {
    // The search position belongs to the caller and is updated here. It must start at 0 for new
    // input and be passed back unchanged while the same input grows.
    const ParseStep step = find_head_end(bytes, scanned);
    // The search does not judge the content: a malformed head still gets an end, and refusing it
    // is left to the parser.
    EXPECT_NE(step.status, ParseStatus::error);
    if (step.status != ParseStatus::done) return std::nullopt;
    return step.consumed;
}

TEST(RequestHead, ReadsTheFieldsTheRelayActsOn) {
    struct Row {
        std::string_view head;
        const char* method;
        std::string_view target;
        // Major and minor digit together, but a minor above 1 counts as 1, so HTTP/1.9 gives 11.
        unsigned version;
        // Nothing when the field is absent, an empty view when it is present without a value.
        std::optional<std::string_view> host;
        bool keep_alive;
        bool expects_continue;
        BodyFraming framing;
        std::uint64_t content_length;
    };
    using enum BodyFraming;
    // HTTP/1.1 keeps the connection unless told to close, HTTP/1.0 closes unless told to keep it,
    // and close wins wherever both appear, in one field or across two. Tokens must match whole, so
    // "closed" and "x-close" change nothing. A length of 0 is reported as no body, 007 reads as 7,
    // and 18446744073709551615 is the largest value 64 bits can hold. An Expect value other than
    // 100-continue is passed over, not refused.
    const Row rows[] = {
        {"GET / HTTP/1.1\r\n\r\n", "GET", "/", 11, std::nullopt, true, false, none, 0},
        {"POST /webhook/keyjam/gift?user=a HTTP/1.1\r\nHost: 127.0.0.1:7777\r\nContent-Length: 12\r\n\r\n", "POST",
         "/webhook/keyjam/gift?user=a", 11, "127.0.0.1:7777", true, false, length, 12},
        {"M-SEARCH * HTTP/1.1\r\n\r\n", "M-SEARCH", "*", 11, std::nullopt, true, false, none, 0},
        {"get / HTTP/1.1\r\n\r\n", "get", "/", 11, std::nullopt, true, false, none, 0},
        {"GET / HTTP/1.9\r\n\r\n", "GET", "/", 11, std::nullopt, true, false, none, 0},
        // Keeping the connection, by version and Connection tokens.
        {"GET / HTTP/1.0\r\n\r\n", "GET", "/", 10, std::nullopt, false, false, none, 0},
        {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", "GET", "/", 10, std::nullopt, true, false, none, 0},
        {"GET / HTTP/1.0\r\nConnection: keep-alive, close\r\n\r\n", "GET", "/", 10, std::nullopt, false, false, none,
         0},
        {"GET / HTTP/1.0\r\nConnection: close\r\nConnection: keep-alive\r\n\r\n", "GET", "/", 10, std::nullopt, false,
         false, none, 0},
        {"GET / HTTP/1.1\r\nConnection: Upgrade,CLOSE\r\n\r\n", "GET", "/", 11, std::nullopt, false, false, none, 0},
        {"GET / HTTP/1.1\r\nConnection: closed, x-close\r\n\r\n", "GET", "/", 11, std::nullopt, true, false, none, 0},
        // Expect.
        {"POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 5\r\n\r\n", "POST", "/", 11, std::nullopt, true,
         true, length, 5},
        {"POST / HTTP/1.1\r\nExpect: 200-ok\r\n\r\n", "POST", "/", 11, std::nullopt, true, false, none, 0},
        // Framing.
        {"POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "POST", "/", 11, std::nullopt, true, false, none, 0},
        {"POST / HTTP/1.1\r\nContent-Length: 007\r\n\r\n", "POST", "/", 11, std::nullopt, true, false, length, 7},
        {"POST / HTTP/1.1\r\nContent-Length:\t5 \r\n\r\n", "POST", "/", 11, std::nullopt, true, false, length, 5},
        {"POST / HTTP/1.1\r\nContent-Length: 18446744073709551615\r\n\r\n", "POST", "/", 11, std::nullopt, true, false,
         length, 18446744073709551615u},
        {"POST / HTTP/1.1\r\nTransfer-Encoding:  Chunked \r\n\r\n", "POST", "/", 11, std::nullopt, true, false, chunked,
         0},
        // Names in any case; values trimmed of spaces and tabs only at their ends.
        {"POST / HTTP/1.1\r\nhOsT:a\r\nCONTENT-length: 3\r\ntransfer-ENCODING-x: gzip\r\n\r\n", "POST", "/", 11, "a",
         true, false, length, 3},
        {"GET / HTTP/1.1\r\nHost: \t a b\t \r\n\r\n", "GET", "/", 11, "a b", true, false, none, 0},
        {"GET / HTTP/1.1\r\nHost:\r\n\r\n", "GET", "/", 11, "", true, false, none, 0},
        // Bytes from 0x80 up pass through untouched.
        {"GET /caf\xC3\xA9 HTTP/1.1\r\nHost: caf\xC3\xA9\r\nX-Note: \xFF\r\n\r\n", "GET", "/caf\xC3\xA9", 11,
         "caf\xC3\xA9", true, false, none, 0},
        // One stray CRLF before the request line.
        {"\r\nGET / HTTP/1.1\r\nX-Empty:\r\n\r\n", "GET", "/", 11, std::nullopt, true, false, none, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.head);
        const auto head = parsed(row.head);
        // Fatal, because the checks below dereference the head.
        ASSERT_TRUE(head.has_value());
        EXPECT_EQ(head->method, row.method);
        EXPECT_EQ(head->target, row.target);
        EXPECT_EQ(head->version, row.version);
        EXPECT_EQ(head->host, row.host);
        EXPECT_EQ(head->keep_alive, row.keep_alive);
        EXPECT_EQ(head->expects_continue, row.expects_continue);
        EXPECT_EQ(head->framing, row.framing);
        EXPECT_EQ(head->content_length, row.content_length);
    }
}

TEST(RequestHead, ViewsPointIntoTheHead) {
    const std::string bytes = "\r\nPOST /hook HTTP/1.1\r\nHost: a\r\n\r\n";
    const auto head = parsed(bytes);
    ASSERT_TRUE(head.has_value());
    // The stray CRLF fills bytes 0 and 1, so POST starts at 2. The target follows at 7, and the
    // host value at 29, after the 16-byte rest of the request line and "Host: ". Equal pointers
    // prove that nothing was copied.
    EXPECT_EQ(head->method.data(), bytes.data() + 2);
    EXPECT_EQ(head->target.data(), bytes.data() + 7);
    EXPECT_EQ(head->host->data(), bytes.data() + 29);
}

TEST(RequestHead, RefusesWhatCannotBeReadWithCertainty) {
    struct Row {
        const char* name;
        // One row contains a NUL and needs the sv suffix, since a view made from a plain literal
        // would stop at the NUL and test a shorter head.
        std::string_view head;
    };
    // Most rows break a single rule in an otherwise valid head, so a failure names the rule that
    // was loosened. Repeated Host and Content-Length fields are refused even when their values
    // agree. A length together with chunked is refused in either order, even a length of 0,
    // because the two give different answers to where the body ends. 18446744073709551616 is one
    // more than 64 bits can hold; it has twenty digits like the largest accepted length, so
    // counting digits is not enough to catch it.
    const Row rows[] = {
        {"empty", ""},
        {"no empty line", "GET / HTTP/1.1\r\n"},
        {"bytes past the empty line", "GET / HTTP/1.1\r\n\r\nGET"},
        {"two empty lines before the request line", "\r\n\r\nGET / HTTP/1.1\r\n\r\n"},
        {"empty lines only", "\r\n\r\n\r\n"},
        // Line ends.
        {"request line ends in a bare LF", "GET / HTTP/1.1\n\r\n"},
        {"request line ends in LF LF", "GET / HTTP/1.1\n\n\r\n"},
        {"field line ends in a bare LF", "GET / HTTP/1.1\r\nHost: a\n\r\n"},
        {"head ends in a bare LF", "GET / HTTP/1.1\r\n\n"},
        {"bare CR in a value", "GET / HTTP/1.1\r\nX: a\rb\r\n\r\n"},
        {"bare CR ending a line", "GET / HTTP/1.1\r\nX: a\r\r\n\r\n"},
        // Request line.
        {"empty method", " / HTTP/1.1\r\n\r\n"},
        {"method with a non-token byte", "G@T / HTTP/1.1\r\n\r\n"},
        {"two spaces after the method", "GET  / HTTP/1.1\r\n\r\n"},
        {"two spaces before the version", "GET /  HTTP/1.1\r\n\r\n"},
        {"tab between parts", "GET\t/ HTTP/1.1\r\n\r\n"},
        {"no version", "GET /\r\n\r\n"},
        {"empty target", "GET  HTTP/1.1\r\n\r\n"},
        {"space inside the target", "GET /a b HTTP/1.1\r\n\r\n"},
        {"control byte in the target", "GET /a\x01 HTTP/1.1\r\n\r\n"},
        {"DEL in the target", "GET /\x7F HTTP/1.1\r\n\r\n"},
        {"space after the version", "GET / HTTP/1.1 \r\n\r\n"},
        {"HTTP/9", "GET / HTTP/9\r\n\r\n"},
        {"HTTP/2.0", "GET / HTTP/2.0\r\n\r\n"},
        {"lowercase protocol", "GET / http/1.1\r\n\r\n"},
        {"two-digit minor version", "GET / HTTP/1.10\r\n\r\n"},
        {"letter as minor version", "GET / HTTP/1.x\r\n\r\n"},
        {"missing minor version", "GET / HTTP/1.\r\n\r\n"},
        // Field lines.
        {"folded line", "GET / HTTP/1.1\r\nX: a\r\n b\r\n\r\n"},
        {"line starting with a tab", "GET / HTTP/1.1\r\n\tX: a\r\n\r\n"},
        {"space before the colon", "GET / HTTP/1.1\r\nHost : a\r\n\r\n"},
        {"empty name", "GET / HTTP/1.1\r\n: a\r\n\r\n"},
        {"no colon", "GET / HTTP/1.1\r\nHost a\r\n\r\n"},
        {"NUL in a value", "GET / HTTP/1.1\r\nX: a\0b\r\n\r\n"sv},
        {"control byte in a value", "GET / HTTP/1.1\r\nX: a\x1F\r\n\r\n"},
        {"DEL in a value", "GET / HTTP/1.1\r\nX: \x7F\r\n\r\n"},
        {"two Host fields", "GET / HTTP/1.1\r\nHost: a\r\nhost: a\r\n\r\n"},
        // Content-Length.
        {"length with a sign", "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\n"},
        {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n"},
        {"hex length", "POST / HTTP/1.1\r\nContent-Length: 0x5\r\n\r\n"},
        {"space inside the length", "POST / HTTP/1.1\r\nContent-Length: 5 5\r\n\r\n"},
        {"empty length", "POST / HTTP/1.1\r\nContent-Length: \r\n\r\n"},
        {"length past 64 bits", "POST / HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n"},
        {"length of twenty nines", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n"},
        {"list of lengths", "POST / HTTP/1.1\r\nContent-Length: 5, 5\r\n\r\n"},
        {"two equal lengths", "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\n"},
        // Transfer-Encoding.
        {"coding before chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"},
        {"chunked twice in a list", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n"},
        {"chunked with an empty element", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked,\r\n\r\n"},
        {"identity", "POST / HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n"},
        {"empty coding", "POST / HTTP/1.1\r\nTransfer-Encoding:\r\n\r\n"},
        {"two chunked fields", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n"},
        {"chunked then a length", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n"},
        {"zero length then chunked", "POST / HTTP/1.1\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n"},
        {"chunked from HTTP/1.0", "POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The helper also fails the row if the parser asks for more bytes, so waiting does not
        // pass for a refusal.
        EXPECT_EQ(parsed(row.head), std::nullopt);
    }
}

TEST(RequestHead, EndIsFoundOnlyAfterTheEmptyLine) {
    struct Row {
        std::string_view bytes;
        std::optional<std::size_t> end;
    };
    // Ends are offsets just past the empty line. "GET / HTTP/1.1" and its CRLF take 16 bytes, so
    // the empty line ends at 18; "Host: a" with its CRLF adds 9 and gives 27, and the request
    // behind it is not counted. The POST row ends at 38 although its 4-byte body looks like
    // another end. A leading CRLF is stepped over first, so two CRLFs alone are still unfinished,
    // and of four the first is skipped and the next two make the end at 6.
    const Row rows[] = {
        {"", std::nullopt},
        {"GET / HTTP/1.1\r\nHost: a\r\n", std::nullopt},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r", std::nullopt},
        {"GET / HTTP/1.1\r\n\r\n", 18},
        {"GET / HTTP/1.1\r\nHost: a\r\n\r\nGET / HTTP/1.1\r\n\r\n", 27},
        {"POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\n\r\n\r\n", 38},
        {"\r\n", std::nullopt},
        {"\r\n\r\n", std::nullopt},
        {"\r\nGET / HTTP/1.1\r\n\r\n", 20},
        {"\r\n\r\n\r\n\r\n", 6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        // Fresh for each row, since a position left from other bytes could skip past the end.
        std::size_t scanned = 0;
        EXPECT_EQ(head_end(row.bytes, scanned), row.end);
    }
}

TEST(RequestHead, EndOfAHeadArrivingAByteAtATime) {
    // The last head is full of near misses: a lone CR in the request line, then CR LF CR at byte
    // 15 broken by another CR. The real end sequence starts at byte 18, on that very CR, so a
    // search that drops it after the failed match would miss the end.
    const std::string_view heads[] = {
        "GET / HTTP/1.1\r\nHost: a\r\n\r\nGET / HTTP/1.1\r\n\r\n",
        "\r\nGET / HTTP/1.1\r\n\r\n",
        "\r\n\r\n\r\n\r\n",
        "GET /\r HTTP/1.1\r\n\r\r\n\r\n\n\r\n\r\n",
    };
    for (const auto bytes : heads) {
        SCOPED_TRACE(bytes);
        std::size_t whole_scanned = 0;
        // One search over the whole input gives the answer that the piecemeal search must reach.
        const auto whole = head_end(bytes, whole_scanned);
        ASSERT_TRUE(whole.has_value());

        // Declared outside the loop so that it carries over from one arrival to the next, as it
        // would on a connection that reads in pieces.
        std::size_t scanned = 0;
        std::optional<std::size_t> end;
        std::size_t arrived = 0;
        while (!end && arrived < bytes.size()) {
            ++arrived;
            // The view grows but starts at the same byte, which keeps the saved position
            // meaningful.
            end = head_end(bytes.substr(0, arrived), scanned);
            // What was searched is not searched again, but for the bytes
            // an empty line could still be finishing.
            if (!end) {
                // An unfinished CR LF CR LF is at most three bytes long, so no more than three may
                // be left to look at again. With 20 bytes in, the position must be at least 17.
                EXPECT_GE(scanned + 3, arrived);
            }
        }
        EXPECT_EQ(end, whole);
        // The end must be reported on the very byte that completes it. For the second head that is
        // byte 20: 2 for the stray CRLF and 18 for the request.
        EXPECT_EQ(arrived, *whole);
    }
}

}  // namespace
}  // namespace webhook_relay
