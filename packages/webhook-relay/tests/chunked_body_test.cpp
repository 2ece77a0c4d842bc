/*
 * Feeds chunked bodies to the decoder and checks its status, the number of bytes it used and the
 * decoded data. Each feed appends data to the body and reports how much input it consumed; the
 * caller must offer the rest again, followed by whatever arrives next. The tests cover input split
 * at every point, incomplete input, malformed input and the length limits.
 */
#include "chunked_body.hpp"

#include <gtest/gtest.h>

#include "request_head.hpp"

namespace webhook_relay {
namespace {

using Progress = ParseStatus;

// Feeds `input` to `decoder`, telling how much of it was used.
Progress feed(ChunkedBody& decoder, std::string_view input, std::string& body, std::size_t& consumed) {
    const ParseStep step = decoder.feed(input, body);
    // The count is for this call alone, so a test that feeds in pieces has to add the counts up.
    consumed = step.consumed;
    return step.status;
}

// Feeds `input` whole to a fresh decoder.
Progress decode(std::string_view input, std::string& body, std::size_t& consumed) {
    // The decoder ends with this call, so this suits only input that is judged by a single feed.
    ChunkedBody decoder;
    return feed(decoder, input, body, consumed);
}

TEST(ChunkedBody, DecodesTheSameWhereverItsBytesAreSplit) {
    struct Row {
        const char* name;
        std::string_view wire;
        std::string_view body;
    };
    // Sizes are hexadecimal, so "a" announces ten bytes and "B" eleven. The size with leading
    // zeros has sixteen digits, one fewer than the refused row further down. Data is taken by
    // count, so CRLFs inside it end nothing, and extensions and trailers never reach the body.
    const Row rows[] = {
        {"one chunk", "5\r\nhello\r\n0\r\n\r\n", "hello"},
        {"hex sizes in either case", "3\r\nabc\r\na\r\n0123456789\r\nB\r\n0123456789A\r\n0\r\n\r\n",
         "abc01234567890123456789A"},
        {"no chunks", "0\r\n\r\n", ""},
        {"leading zeros", "0000000000000005\r\nhello\r\n000\r\n\r\n", "hello"},
        {"data holding CRLFs", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n"},
        {"extensions", "5;name=value;q=\"a;b\"\r\nhello\r\n0;last\r\n\r\n", "hello"},
        {"trailers", "5\r\nhello\r\n0\r\nX-Sum: 1\r\nY:\r\n\r\n", "hello"},
    };
    // Looks like more chunks, so a decoder that reads past its body shows it.
    const std::string_view pipelined = "3\r\nabc\r\n0\r\n\r\n";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string input = std::string(row.wire) + std::string(pipelined);
        // Both ends are included: at 0 the first feed gets nothing, and at the full size it gets
        // everything at once.
        for (std::size_t split = 0; split <= input.size(); ++split) {
            SCOPED_TRACE(split);
            ChunkedBody decoder;
            std::string body;
            std::size_t consumed = 0;
            auto progress = feed(decoder, std::string_view(input).substr(0, split), body, consumed);
            // Kept apart because a second feed overwrites consumed. With "one chunk" split after 9
            // bytes, the first feed uses 8 and holds back the CR; the second starts at that CR and
            // uses 7, which makes the 15 bytes of the wire.
            std::size_t used = consumed;
            // Once the split lies at or past the end of the body, the first feed is already done
            // and must not be followed by another.
            if (progress == Progress::need_more) {
                // The caller keeps what was not consumed and adds what arrives.
                progress = feed(decoder, std::string_view(input).substr(used), body, consumed);
                used += consumed;
            }
            ASSERT_EQ(progress, Progress::done);
            // The pipelined bytes must stay unused, as they belong to whatever follows this body
            // on the connection.
            EXPECT_EQ(used, row.wire.size());
            EXPECT_EQ(body, row.body);
        }
    }
}

TEST(ChunkedBody, TakesDataAsItArrivesButHoldsBackPartialLines) {
    struct Row {
        std::string_view input;
        std::size_t consumed;
        std::string_view body;
    };
    // Chunk data is used byte by byte, but a size line, the CRLF after data and a trailer line
    // count only when whole. In the last row 3 + 5 + 2 + 3 bytes reach the end of the zero size
    // line, the trailer line adds 6 to make 19, and the lone CR waits.
    const Row rows[] = {
        {"", 0, ""},
        {"5", 0, ""},
        {"5;ext", 0, ""},
        {"5\r", 0, ""},
        {"5\r\n", 3, ""},
        {"5\r\nhel", 6, "hel"},
        {"5\r\nhello\r", 8, "hello"},
        {"5\r\nhello\r\n0\r\n", 13, "hello"},
        {"5\r\nhello\r\n0\r\nX: 1", 13, "hello"},
        {"5\r\nhello\r\n0\r\nX: 1\r\n\r", 19, "hello"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        std::string body;
        std::size_t consumed = 0;
        EXPECT_EQ(decode(row.input, body, consumed), Progress::need_more);
        EXPECT_EQ(consumed, row.consumed);
        EXPECT_EQ(body, row.body);
    }
}

TEST(ChunkedBody, RefusesMalformedChunks) {
    struct Row {
        const char* name;
        std::string_view wire;
    };
    // Seventeen digits are refused for their number, although the value is only 5. "helloX" is
    // refused without waiting for another byte, because X cannot start the CRLF due there, whereas
    // a lone CR in that place would still be waited for.
    const Row rows[] = {
        {"empty size line", "\r\nhello\r\n0\r\n\r\n"},
        {"size not hex", "g\r\nhello\r\n0\r\n\r\n"},
        {"hex prefix", "0x5\r\nhello\r\n0\r\n\r\n"},
        {"sign", "+5\r\nhello\r\n0\r\n\r\n"},
        {"space after the size", "5 \r\nhello\r\n0\r\n\r\n"},
        {"space before the size", " 5\r\nhello\r\n0\r\n\r\n"},
        {"space before an extension", "5 ;a\r\nhello\r\n0\r\n\r\n"},
        {"extension without a size", ";a\r\nhello\r\n0\r\n\r\n"},
        {"seventeen hex digits", "00000000000000005\r\nhello\r\n0\r\n\r\n"},
        {"size line ends in a bare LF", "5\nhello\r\n0\r\n\r\n"},
        {"bare CR in an extension", "5;a\rb\r\nhello\r\n0\r\n\r\n"},
        {"data longer than its size", "3\r\nhello\r\n0\r\n\r\n"},
        {"data followed by a bare LF", "5\r\nhello\n0\r\n\r\n"},
        {"data followed by a bare CR", "5\r\nhello\r0\r\n\r\n"},
        {"data followed by two other bytes", "5\r\nhelloXY0\r\n\r\n"},
        {"data not followed by a line end yet", "5\r\nhelloX"},
        {"trailer line ends in a bare LF", "0\r\nX: 1\n\r\n"},
        {"last line is a bare LF", "0\r\n\n"},
        {"bare CR in a trailer", "0\r\nX: 1\r2\r\n\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string body;
        std::size_t consumed = 0;
        // Only the status is checked; what an error leaves in the body or in the count is not
        // settled by this test.
        EXPECT_EQ(decode(row.wire, body, consumed), Progress::error);
    }
}

TEST(ChunkedBody, BoundsSizeLinesAndTrailers) {
    // The length covers the size and its extension but not the closing CRLF, hence the 2 taken off
    // for "5;".
    const auto size_line = [](std::size_t length) { return "5;" + std::string(length - 2, 'x'); };
    // The trailer section counts its lines' CRLFs and the empty line.
    const auto trailers = [](std::size_t length) { return "0\r\nX: " + std::string(length - 7, 'x') + "\r\n\r\n"; };
    struct Row {
        const char* name;
        std::string wire;
        Progress progress;
    };
    // An unfinished line is refused as soon as it is too long, since waiting for its end would
    // have the caller buffer without bound. At exactly 4096 bytes the line may still be completed
    // by its CRLF, so the decoder asks for more.
    const Row rows[] = {
        {"size line at the limit", size_line(4096) + "\r\nhello\r\n0\r\n\r\n", Progress::done},
        {"size line past the limit", size_line(4097) + "\r\nhello\r\n0\r\n\r\n", Progress::error},
        {"size line at the limit, end not yet sent", size_line(4096), Progress::need_more},
        {"size line past the limit, end not yet sent", size_line(4097), Progress::error},
        {"trailers at the limit", trailers(HEAD_LIMIT), Progress::done},
        {"trailers past the limit", trailers(HEAD_LIMIT + 1), Progress::error},
        {"trailer line past the limit, end not yet sent", "0\r\nX: " + std::string(HEAD_LIMIT, 'x'), Progress::error},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string body;
        std::size_t consumed = 0;
        EXPECT_EQ(decode(row.wire, body, consumed), row.progress);
    }
}

}  // namespace
}  // namespace webhook_relay
