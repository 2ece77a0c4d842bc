// The start arguments a later start hands to the running launcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hand_off_message.hpp"

using namespace zandori::platform;

namespace {

// Four bytes, most significant first: a size of 258 becomes 00 00 01 02.
std::string header(std::size_t size) {
    return {static_cast<char>(size >> 24), static_cast<char>((size >> 16) & 0xff),
            static_cast<char>((size >> 8) & 0xff), static_cast<char>(size & 0xff)};
}

// Puts a correct length before any body, so a row can get past the length check and fail on its
// content alone.
std::string framed(const std::string& body) { return header(body.size()) + body; }

}  // namespace

TEST(HandOffMessage, ArgumentsComeBackWholeHoweverTheBytesArriveInPieces) {
    const std::vector<std::string> arguments{"zandori://launch/keyjam", "--started-by-system", "", "ä \"q\" \\ \n"};
    auto frame = encode_hand_off(arguments);
    ASSERT_TRUE(frame) << frame.error();
    // Pieces of 1 and 3 bytes split the four-byte header itself, 7 bring the end of the header
    // together with the start of the body, and the last size delivers everything at once.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, frame->size()}) {
        SCOPED_TRACE(piece);
        HandOffReader reader;
        std::optional<std::vector<std::string>> got;
        for (std::size_t at = 0; at < frame->size(); at += piece) {
            // Checked before each piece is added, so a list handed out before the final piece
            // fails here.
            ASSERT_FALSE(got) << "whole before its last byte";
            auto added = reader.add(std::string_view(*frame).substr(at, piece));
            ASSERT_TRUE(added) << added.error();
            // There are two layers: the outer result says whether the bytes are acceptable so far,
            // the inner optional stays empty until the message is whole.
            got = *added;
        }
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, arguments);
    }
}

TEST(HandOffMessage, WhatIsNotOneBoundedListOfTextsIsRefused) {
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The first row holds a header and no body, so the announced length alone must be enough to
    // refuse it, without waiting for the bytes.
    const Row rows[] = {
        {"length beyond the bound", header(max_hand_off_bytes)},
        {"bytes beyond the bound without a header", std::string(max_hand_off_bytes + 1, 'x')},
        {"more after the message", framed(R"(["a"])") + "x"},
        {"not JSON", framed("abc")},
        {"an object", framed(R"({"a":"b"})")},
        {"a number in the list", framed(R"(["a",1])")},
        {"not UTF-8", framed("[\"\xff\"]")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HandOffReader reader;
        auto added = reader.add(row.bytes);
        // An incomplete message would count as success with an empty optional, so this demands a
        // real refusal from a single add.
        EXPECT_FALSE(added);
    }
}

TEST(HandOffMessage, ArgumentsTooLongOrNotTextAreNotSent) {
    // The list's brackets and quotes are added to the text, so an argument as long as the bound
    // itself can no longer fit; one of half that length does.
    EXPECT_FALSE(encode_hand_off({std::string(max_hand_off_bytes, 'a')}));
    EXPECT_FALSE(encode_hand_off({"\xff\xfe"}));
    EXPECT_TRUE(encode_hand_off({std::string(max_hand_off_bytes / 2, 'a')}));
}
