/*
 * Runs is_valid_utf8 over one table of byte strings, each paired with the expected answer, so a
 * new case is one more row. The loop carries on after a mismatch, so a single run reports each row
 * that fails.
 */
#include "utf8.hpp"

#include <gtest/gtest.h>

namespace webhook_relay {
namespace {

TEST(Utf8, AcceptsTextAndRefusesEveryMalformedForm) {
    struct Row {
        const char* name;
        // Held as std::string so that the length travels with the bytes: the NUL row passes an
        // explicit 3, because a bare literal would end at "a".
        std::string bytes;
        bool valid;
    };
    const Row rows[] = {
        {"empty", "", true},
        {"ascii json", R"({"slug":"keyjam"})", true},
        {"two-byte", "caf\xC3\xA9", true},
        {"three-byte em dash", "\xE2\x80\x94", true},
        {"four-byte emoji", "\xF0\x9F\x8E\x81", true},
        {"highest code point", "\xF4\x8F\xBF\xBF", true},
        {"nul byte is text", std::string("a\0b", 3), true},
        // Bad inputs, each with its reason.
        {"stray continuation", "\x80", false},
        {"lead byte at the end", "abc\xC3", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three-byte", "\xE0\x80\xAF", false},
        {"overlong four-byte", "\xF0\x80\x80\xAF", false},
        {"surrogate half", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"F5 lead", "\xF5\x80\x80\x80", false},
        {"latin-1 text", "caf\xE9", false},
        {"broken third byte", "\xE2\x80\x41", false},
        {"truncated four-byte", "\xF0\x9F\x8E", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(is_valid_utf8(row.bytes), row.valid);
    }
}

}  // namespace
}  // namespace webhook_relay
