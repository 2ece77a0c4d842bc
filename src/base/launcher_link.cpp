#include "base/launcher_link.hpp"

#include <algorithm>
#include <cctype>

namespace zandori {

namespace {

// The sizes are compared first because std::equal would otherwise read past the end of a shorter
// b.
bool ascii_iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Plain ranges instead of isalnum keep the answer independent of the locale. Capitals do not pass.
bool is_slug_character(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

bool looks_like_link(std::string_view argument) {
    auto colon = argument.find(':');
    return colon != std::string_view::npos && ascii_iequals(argument.substr(0, colon), "zandori");
}

Result<LauncherLink> parse_launcher_link(std::string_view text) {
    if (text.size() > max_link_length)
        return fail("link refused: longer than " + std::to_string(max_link_length) + " characters");
    // Schemes are case-blind; everything after it is taken as it is.
    if (text.size() < link_scheme_prefix.size() ||
        !ascii_iequals(text.substr(0, link_scheme_prefix.size()), link_scheme_prefix)) {
        return fail("link refused: not a zandori:// link");
    }
    std::string_view rest = text.substr(link_scheme_prefix.size());
    if (rest.find_first_of("?#") != std::string_view::npos) return fail("link refused: it has a query or a fragment");
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return fail("link refused: it names no program");
    std::string_view action_name = rest.substr(0, slash);
    std::string_view slug = rest.substr(slash + 1);
    // Some systems hand a link over with a slash added at its end.
    if (!slug.empty() && slug.back() == '/') slug.remove_suffix(1);

    LauncherLink link;
    if (action_name == "program") {
        link.action = LinkAction::open_program;
    } else if (action_name == "launch") {
        link.action = LinkAction::launch;
    } else {
        return fail("link refused: unknown action");
    }
    if (slug.empty()) return fail("link refused: it names no program");
    if (slug.size() > max_link_slug_length) return fail("link refused: the program name is too long");
    // This also shuts out '/', '.' and '%', so a slug cannot hold a path or an escape sequence.
    if (!std::all_of(slug.begin(), slug.end(), is_slug_character)) {
        return fail("link refused: the program name may hold only a-z, 0-9 and '-'");
    }
    link.slug = std::string(slug);
    return link;
}

std::string_view link_action_name(LinkAction action) { return action == LinkAction::launch ? "launch" : "program"; }

}  // namespace zandori
