// Asks the windows of one process to close the way a window manager's close
// button does: a WM_DELETE_WINDOW message, which GTK turns into the
// delete-event the launcher's close guard answers. A dead page cannot be
// asked to press its own Close button, so the window tests send this.
// Usage: send-close-request <pid>; exits 0 once at least one window was asked.
#include <cstdio>
#include <cstdlib>

#include "x11_windows.hpp"

namespace {

using x11_windows::pid_of;

int ask_to_close(Display* display, Window window, long pid, Atom protocols, Atom delete_window) {
    int asked = 0;
    XWindowAttributes attributes;
    if (pid_of(display, window) == pid && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(delete_window);
        event.xclient.data.l[1] = CurrentTime;
        if (XSendEvent(display, window, False, NoEventMask, &event)) ++asked;
    }
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            asked += ask_to_close(display, children[i], pid, protocols, delete_window);
        }
        if (children) XFree(children);
    }
    return asked;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: send-close-request <pid>\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "send-close-request: no display\n");
        return 2;
    }
    XSetErrorHandler(x11_windows::ignore_vanished_windows);
    const long pid = std::strtol(argv[1], nullptr, 10);
    const int asked =
        ask_to_close(display, DefaultRootWindow(display), pid, XInternAtom(display, "WM_PROTOCOLS", False),
                     XInternAtom(display, "WM_DELETE_WINDOW", False));
    XFlush(display);
    XCloseDisplay(display);
    return asked > 0 ? 0 : 1;
}
