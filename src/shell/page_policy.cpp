#include "shell/page_policy.hpp"

#include <cctype>
#include <string>

#include "base/address.hpp"
#include "shell/shell.hpp"

namespace zandori::shell {

bool is_own_page(std::string_view url) {
    const std::string prefix = std::string(origin) + "/";
    if (url.size() < prefix.size()) return false;
    // Scheme and host compare without regard to case; the path starts right after.
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    }
    return !has_bare_characters(url);
}

Navigation decide_navigation(std::string_view url, bool new_window, bool user_gesture) {
    // A frame's inline document (an iframe's srcdoc) belongs to the page that wrote it.
    if (!new_window && (is_own_page(url) || url == "about:srcdoc")) return Navigation::load;
    if (user_gesture && opens_externally(url)) return Navigation::open_externally;
    return Navigation::refuse;
}

bool answers_calls_from(bool main_frame, std::string_view frame_url) { return main_frame && is_own_page(frame_url); }

}  // namespace zandori::shell
