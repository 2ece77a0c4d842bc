#include "shell/page_policy.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "shell/shell.hpp"

namespace zandori::shell {
namespace {

// The scheme, lower-cased, or empty when `url` does not start with one.
std::string scheme_of(std::string_view url) {
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        const bool allowed = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!allowed) return {};
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

// Spaces and control characters have no place in an address: a handler that
// splits its command line on them would read a second argument.
bool has_bare_characters(std::string_view url) {
    return std::any_of(url.begin(), url.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u <= 0x20 || u == 0x7f;
    });
}

}  // namespace

bool is_own_page(std::string_view url) {
    const std::string prefix = std::string(origin) + "/";
    if (url.size() < prefix.size()) return false;
    // Scheme and host compare without regard to case; the path starts right after.
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return !has_bare_characters(url);
}

bool opens_externally(std::string_view url) {
    if (has_bare_characters(url)) return false;
    const std::string scheme = scheme_of(url);
    const std::string_view rest = url.substr(std::min(url.size(), scheme.size() + 1));
    if (scheme == "http" || scheme == "https") {
        // An address with a host: "http:relative" or "http:///x" names none.
        return rest.starts_with("//") && rest.size() > 2 && rest[2] != '/';
    }
    if (scheme == "mailto" || scheme == "tel") return !rest.empty();
    return false;
}

Navigation decide_navigation(std::string_view url, bool new_window, bool user_gesture) {
    // A frame's inline document (an iframe's srcdoc) belongs to the page that wrote it.
    if (!new_window && (is_own_page(url) || url == "about:srcdoc")) return Navigation::load;
    if (user_gesture && opens_externally(url)) return Navigation::open_externally;
    return Navigation::refuse;
}

bool answers_calls_from(bool main_frame, std::string_view frame_url) { return main_frame && is_own_page(frame_url); }

}  // namespace zandori::shell
