/*
 * Parses version text, writes it back and orders two versions. parse_version cuts the text from
 * the right, build metadata first and then the pre-release, and what is left must be three
 * numbers. precedence depends on the checks made there, since comparing numeric identifiers by
 * length works only without leading zeros. Build metadata is kept and printed but has no part in
 * the order.
 */
#include "update/semver.hpp"

#include <algorithm>
#include <cctype>

namespace zandori::update {

namespace {

bool is_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool is_identifier_char(unsigned char c) { return std::isalnum(c) || c == '-'; }

// An empty text gives one empty part, and "1..2" gives "1", "" and "2", so stray separators reach
// the callers' emptiness checks. The parts are views into `text`.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

Result<std::uint64_t> number(std::string_view part, const char* what) {
    if (part.empty()) return fail(std::string("empty ") + what + " version number");
    for (unsigned char c : part) {
        if (!std::isdigit(c)) {
            return fail(std::string("unexpected character '") + static_cast<char>(c) + "' in the " + what +
                        " version number");
        }
    }
    if (part.size() > 1 && part[0] == '0') return fail(std::string("leading zero in the ") + what + " version number");
    std::uint64_t value = 0;
    for (unsigned char c : part) {
        std::uint64_t digit = c - '0';
        // Tests value * 10 + digit against the maximum without computing it. At
        // 1844674407370955161 a further 5 just fits, giving 18446744073709551615, and a 6 is
        // refused.
        if (value > (UINT64_MAX - digit) / 10) return fail(std::string("the ") + what + " version number is too large");
        value = value * 10 + digit;
    }
    return value;
}

Result<void> identifiers(std::string_view text, const char* what, bool numeric_rules) {
    for (auto id : split(text, '.')) {
        if (id.empty()) return fail(std::string("empty identifier in the ") + what);
        for (unsigned char c : id) {
            if (!is_identifier_char(c)) {
                return fail(std::string("unexpected character '") + static_cast<char>(c) + "' in the " + what);
            }
        }
        // Applies to the pre-release only: "-01" is refused, while "-0", "-01a" and the build
        // "+01" pass.
        if (numeric_rules && is_digits(id) && id.size() > 1 && id[0] == '0') {
            return fail(std::string("leading zero in a numeric identifier of the ") + what);
        }
    }
    return {};
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    bool a_num = is_digits(a), b_num = is_digits(b);
    if (a_num && b_num) {
        // No leading zeros, so the longer number is the larger; arbitrary size.
        if (a.size() != b.size()) return a.size() <=> b.size();
        // Equal lengths make character order the numeric order: "11" before "12".
        return a.compare(b) <=> 0;
    }
    // A numeric identifier ranks below one with letters or hyphens: "99" before "alpha".
    if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

}  // namespace

std::string Version::text() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    for (std::size_t i = 0; i < pre.size(); ++i) out += (i == 0 ? "-" : ".") + pre[i];
    if (!build.empty()) out += "+" + build;
    return out;
}

Result<Version> parse_version(std::string_view text) {
    if (text.empty()) return fail("empty string, expected a semver version");
    Version version;
    // The build part has to go first, because it may contain hyphens: in "1.0.0+a-b" the dash
    // search would otherwise find a pre-release. A second '+' lands in the build and is refused
    // there.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (auto ok = identifiers(version.build, "build metadata", false); !ok) return Error{ok.error()};
        text = text.substr(0, plus);
    }
    // Only the first hyphen separates, so "1.0.0-a-b" has the pre-release "a-b"; "1.0.0-" has an
    // empty identifier and fails.
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        auto pre = text.substr(dash + 1);
        if (auto ok = identifiers(pre, "pre-release", true); !ok) return Error{ok.error()};
        for (auto id : split(pre, '.')) version.pre.emplace_back(id);
        text = text.substr(0, dash);
    }
    auto core = split(text, '.');
    if (core.size() < 3) return fail("unexpected end of input, expected major.minor.patch");
    if (core.size() > 3) return fail("unexpected '.' after the patch version number");
    const char* names[] = {"major", "minor", "patch"};
    std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (int i = 0; i < 3; ++i) {
        auto value = number(core[i], names[i]);
        if (!value) return Error{value.error()};
        *fields[i] = *value;
    }
    return version;
}

std::strong_ordering precedence(const Version& a, const Version& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    // With equal numbers a pre-release comes before its release: 1.0.0-rc.1 before 1.0.0.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    for (std::size_t i = 0; i < std::min(a.pre.size(), b.pre.size()); ++i) {
        if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
    }
    // All shared identifiers are equal here, so the longer list ranks higher: "alpha" before
    // "alpha.1". Two versions that differ only in build, such as 1.0.0+1 and 1.0.0+2, come out
    // equal.
    return a.pre.size() <=> b.pre.size();
}

}  // namespace zandori::update
