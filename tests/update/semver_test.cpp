/*
 * Tests version parsing, ordering and refusal through parse_version, precedence and text().
 * Ordering rows hold a lower and a higher version that must both parse before they are compared;
 * refusal rows hold the full error text, so a version rejected for the wrong reason also fails.
 */
#include <gtest/gtest.h>

#include "update/semver.hpp"

using namespace zandori::update;

TEST(Semver, PrecedenceFollowsSemver2) {
    struct Row {
        const char* name;
        const char* lower;
        const char* higher;
    };
    // Several pairs would come out the other way round if compared as plain text: "1.10.0" sorts
    // before "1.9.0", and the 21-digit identifier before the 20-digit one. In the last pair the
    // pre-release is a lone hyphen, which precedes "1" in ASCII, so the row passes only if numeric
    // identifiers rank below alphanumeric ones before characters are compared.
    const Row rows[] = {
        {"patch", "1.0.0", "1.0.1"},
        {"minor beats patch", "1.0.9", "1.1.0"},
        {"major beats minor", "1.9.9", "2.0.0"},
        {"numbers compare as numbers, not text", "1.9.0", "1.10.0"},
        {"pre-release below its release", "1.0.0-alpha", "1.0.0"},
        {"fewer pre-release fields first", "1.0.0-alpha", "1.0.0-alpha.1"},
        {"numeric identifier below alphanumeric", "1.0.0-alpha.1", "1.0.0-alpha.beta"},
        {"alphanumeric identifiers in ASCII order", "1.0.0-alpha.beta", "1.0.0-beta"},
        {"numeric identifiers as numbers", "1.0.0-beta.2", "1.0.0-beta.11"},
        {"rc after beta", "1.0.0-beta.11", "1.0.0-rc.1"},
        {"numeric identifiers beyond 64 bits", "1.0.0-99999999999999999999", "1.0.0-100000000000000000000"},
        {"upper case sorts before lower case", "1.0.0-Z", "1.0.0-a"},
        {"hyphen in an identifier is alphanumeric", "1.0.0-1", "1.0.0--"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto lower = parse_version(row.lower);
        auto higher = parse_version(row.higher);
        ASSERT_TRUE(lower.ok()) << lower.error();
        ASSERT_TRUE(higher.ok()) << higher.error();
        // Compared in both directions, so an ordering that answers "less" whatever the order of
        // its arguments fails.
        EXPECT_EQ(precedence(*lower, *higher), std::strong_ordering::less);
        EXPECT_EQ(precedence(*higher, *lower), std::strong_ordering::greater);
    }
}

TEST(Semver, BuildMetadataDoesNotCountButIsKept) {
    auto a = parse_version("1.2.3-rc.1+build.7");
    auto b = parse_version("1.2.3-rc.1+other");
    ASSERT_TRUE(a.ok() && b.ok());
    // The two versions differ only after the plus sign, so they rank as equal although their texts
    // differ.
    EXPECT_EQ(precedence(*a, *b), std::strong_ordering::equal);
    EXPECT_EQ(a->text(), "1.2.3-rc.1+build.7");
}

TEST(Semver, RefusesWhatIsNotAVersion) {
    struct Row {
        const char* name;
        const char* text;
        const char* reason;
    };
    // 18446744073709551616 is 2 to the 64th, one more than an unsigned 64-bit integer can hold.
    // Such a number is refused in the patch position, whereas the ordering test above accepts
    // longer ones as pre-release identifiers.
    const Row rows[] = {
        {"empty", "", "empty string, expected a semver version"},
        {"two parts", "1.2", "unexpected end of input, expected major.minor.patch"},
        {"four parts", "1.2.3.4", "unexpected '.' after the patch version number"},
        {"leading zero", "01.2.3", "leading zero in the major version number"},
        {"letter", "1.x.3", "unexpected character 'x' in the minor version number"},
        {"empty patch", "1.2.", "empty patch version number"},
        {"too large", "1.2.18446744073709551616", "the patch version number is too large"},
        {"leading zero in a numeric pre-release", "1.2.3-01",
         "leading zero in a numeric identifier of the pre-release"},
        {"empty pre-release identifier", "1.2.3-a..b", "empty identifier in the pre-release"},
        {"bad character in build", "1.2.3+b_1", "unexpected character '_' in the build metadata"},
        {"leading v is the caller's business", "v1.2.3", "unexpected character 'v' in the major version number"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto parsed = parse_version(row.text);
        ASSERT_FALSE(parsed.ok());
        EXPECT_EQ(parsed.error(), row.reason);
    }
}
