/*
 * Decides whether an address may go to a handler outside the launcher. opens_externally first
 * turns away blanks and control characters, then takes the scheme from scheme_of and judges what
 * follows the colon. A malformed scheme comes back empty and so matches none of the accepted ones.
 */
#include "base/address.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace zandori {
namespace {

// The scheme, lower-cased, or empty when `url` does not start with one.
std::string scheme_of(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        // A digit or sign may follow the first letter but not lead, so "1http:x" has no scheme.
        const bool allowed = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!allowed) return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

}  // namespace

bool has_bare_characters(std::string_view url) {
    return std::any_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

bool opens_externally(std::string_view url) {
    if (has_bare_characters(url)) return false;
    const std::string scheme = scheme_of(url);
    // The 1 skips the colon. The min matters for an empty address, where substr(1) would throw.
    const std::string_view rest = url.substr(std::min(url.size(), scheme.size() + 1));
    if (scheme == "http" || scheme == "https") {
        // An address with a host: "http:relative" or "http:///x" names none.
        return rest.starts_with("//") && rest.size() > 2 && rest[2] != '/';
    }
    if (scheme == "mailto" || scheme == "tel") return !rest.empty();
    return false;
}

}  // namespace zandori
