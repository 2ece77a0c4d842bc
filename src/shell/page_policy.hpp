#pragma once
// What the window lets its page become and whom it answers, as plain
// decisions on addresses: each window backend (WebKitGTK now, WebView2
// later) asks these and only carries out the answer.
#include <string_view>

namespace zandori::shell {

// Whether `url` is a page of the launcher's own origin, zandori://localhost.
bool is_own_page(std::string_view url);

enum class Navigation {
    load,             // the launcher's own page
    open_externally,  // handed to the system browser instead
    refuse,           // never loaded, never opened
};

// A navigation of the window's page (the address bar of a browser, had it
// one) or a request for a new window. Only the launcher's own page is ever
// loaded; an address the user chose by a click goes to the system browser,
// one a script chose on its own is refused.
Navigation decide_navigation(std::string_view url, bool new_window, bool user_gesture);

// Whether a native call may be answered: only the main frame, showing the
// launcher's own page, is answered.
bool answers_calls_from(bool main_frame, std::string_view frame_url);

}  // namespace zandori::shell
