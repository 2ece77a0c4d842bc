/*
 * Settles a close request by testing for a hide first, so the guard's request_close is called only
 * when the launcher may really end.
 */
#include "shell/close_to_tray.hpp"

namespace zandori::shell {

CloseAction decide_close(CloseGuard& guard, CloseOrigin origin, bool close_to_tray, bool tray_available,
                         bool page_can_answer) {
    if (origin == CloseOrigin::window && close_to_tray && tray_available) return CloseAction::hide;
    return guard.request_close(page_can_answer) == CloseRequest::ask_page ? CloseAction::ask_page : CloseAction::close;
}

}  // namespace zandori::shell
