#pragma once
// Semantic versions 2.0.0: parsing, normalised text and precedence.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zandori::update {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;  // dot-separated pre-release identifiers
    std::string build;             // build metadata, ignored by precedence

    std::string text() const;
};

// The error is the reason, e.g. "unexpected character 'x' in the minor version".
Result<Version> parse_version(std::string_view text);

// Precedence: numbers first, a pre-release below its release, pre-release
// identifiers compared one by one (numeric below alphanumeric), build ignored.
std::strong_ordering precedence(const Version& a, const Version& b);

}  // namespace zandori::update
