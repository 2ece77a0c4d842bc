/*
 * Pins down which JSON bodies the register and unregister parsers accept, and what they read from
 * them. Each test walks a table that pairs a body with the expected value, or with nothing when
 * the body must be refused. Both parsers take an object or a positional array, and the tables show
 * that the two forms differ in how they treat extras.
 */
#include "registration_body.hpp"

#include <gtest/gtest.h>

namespace webhook_relay {
namespace {

TEST(RegistrationBody, RegisterBodiesAreReadStrictly) {
    struct Row {
        const char* name;
        std::string body;
        std::optional<std::pair<std::string, std::uint16_t>> expected;
    };
    using Want = std::pair<std::string, std::uint16_t>;
    const Row rows[] = {
        {"object", R"({"slug":"keyjam","port":9000})", Want{"keyjam", 9000}},
        {"members in other order", R"({"port":9000,"slug":"keyjam"})", Want{"keyjam", 9000}},
        {"surrounding whitespace", " \n\t{\"slug\":\"keyjam\",\"port\":9000}\r\n ", Want{"keyjam", 9000}},
        {"extra members ignored", R"({"slug":"keyjam","pid":1,"port":9000,"meta":{"slug":1}})", Want{"keyjam", 9000}},
        {"unknown member twice is still ignored", R"({"x":1,"slug":"a","x":2,"port":1})", Want{"a", 1}},
        {"array form", R"(["keyjam",9000])", Want{"keyjam", 9000}},
        {"empty slug", R"({"slug":"","port":9000})", Want{"", 9000}},
        {"port 0", R"({"slug":"keyjam","port":0})", Want{"keyjam", 0}},
        {"port 65535", R"({"slug":"keyjam","port":65535})", Want{"keyjam", 65535}},
        {"escaped slug", R"({"slug":"crowd\u002dquiz","port":1})", Want{"crowd-quiz", 1}},
        // Invalid, each for its reason.
        {"port out of range", R"({"slug":"keyjam","port":70000})", std::nullopt},
        {"negative port", R"({"slug":"keyjam","port":-1})", std::nullopt},
        {"fractional port", R"({"slug":"keyjam","port":9000.5})", std::nullopt},
        {"port written as float", R"({"slug":"keyjam","port":9000.0})", std::nullopt},
        {"port as string of digits", R"({"slug":"keyjam","port":"9000"})", std::nullopt},
        {"port null", R"({"slug":"keyjam","port":null})", std::nullopt},
        {"slug missing", R"({"port":9000})", std::nullopt},
        {"port missing", R"({"slug":"keyjam"})", std::nullopt},
        {"slug not a string", R"({"slug":7,"port":9000})", std::nullopt},
        {"slug is an object", R"({"slug":{"a":1},"port":9000})", std::nullopt},
        {"slug given twice", R"({"slug":"a","slug":"b","port":9000})", std::nullopt},
        {"port given twice", R"({"slug":"a","port":1,"port":1})", std::nullopt},
        {"trailing value", R"({"slug":"a","port":1} {})", std::nullopt},
        {"trailing comma", R"({"slug":"a","port":1,})", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF{\"slug\":\"a\",\"port\":1}", std::nullopt},
        {"comment", R"({"slug":"a",/*x*/"port":1})", std::nullopt},
        {"scalar", R"("keyjam")", std::nullopt},
        {"empty body", "", std::nullopt},
        {"array too short", R"(["keyjam"])", std::nullopt},
        {"array too long", R"(["keyjam",9000,1])", std::nullopt},
        {"array in wrong order", R"([9000,"keyjam"])", std::nullopt},
        {"array nested", R"([["keyjam",9000]])", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto parsed = parse_register_body(row.body);
        // Compared before the values are touched, and fatal on mismatch, so the expected pair
        // below is not read when the row has none.
        ASSERT_EQ(parsed.has_value(), row.expected.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->slug, row.expected->first);
        EXPECT_EQ(parsed->port, row.expected->second);
    }
}

TEST(RegistrationBody, UnregisterBodiesAreReadStrictly) {
    struct Row {
        const char* name;
        std::string body;
        // An empty string is a slug that was read, while nothing means refusal, so the two must
        // stay distinct.
        std::optional<std::string> expected;
    };
    // A port beside the slug is ignored in an object, so a register object also works here. The
    // same port as a second array element is refused, because the array must have exactly one
    // element.
    const Row rows[] = {
        {"object", R"({"slug":"keyjam"})", "keyjam"},
        {"extra members ignored", R"({"slug":"keyjam","port":9000})", "keyjam"},
        {"array form", R"(["keyjam"])", "keyjam"},
        {"empty slug", R"({"slug":""})", ""},
        {"empty body", "", std::nullopt},
        {"malformed", R"({"slug":)", std::nullopt},
        {"slug missing", R"({})", std::nullopt},
        {"slug twice", R"({"slug":"a","slug":"a"})", std::nullopt},
        {"slug not a string", R"({"slug":1})", std::nullopt},
        {"array too long", R"(["keyjam",9000])", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Compares the optionals whole, which covers both the refusal and the value in one check.
        EXPECT_EQ(parse_unregister_body(row.body), row.expected);
    }
}

}  // namespace
}  // namespace webhook_relay
