#pragma once
#include "shell/close_guard.hpp"

namespace zandori::shell {

enum class CloseOrigin {
    window,     // the window's close button, window.close, the system
    tray_quit,  // the tray menu's Quit: it means to end the launcher
};

enum class CloseAction {
    hide,      // the window goes to the tray; the launcher and its relay keep running
    ask_page,  // the page decides (see CloseGuard)
    close,     // the window goes, and with it the launcher
};

// What a close request does. Only the window's own close goes to the tray,
// and only when the user chose so and a tray shows the icon to come back by;
// everything else goes through the close guard, whose state a hide leaves
// untouched.
CloseAction decide_close(CloseGuard& guard, CloseOrigin origin, bool close_to_tray, bool tray_available,
                         bool page_can_answer);

}  // namespace zandori::shell
