// Finds the native dialogs of one process on the X display and answers one
// as a user at the keyboard would. The launcher's own questions are GTK
// dialogs, transient for its window; the page cannot see them.
// Usage: native-question <pid>            prints each dialog's title, one a line
//        native-question <pid> <letter>  presses Alt+<letter> in the first dialog
//                                          (a button's mnemonic); exits 1 if none is shown
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "x11_windows.hpp"

namespace {

using x11_windows::pid_of;

std::string title_of(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &left,
                           &data) == Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    return title;
}

// Viewable top-level windows of `pid` that are transient for another window.
std::vector<Window> dialogs_of(Display* display, long pid) {
    std::vector<Window> found;
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return found;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        Window owner = 0;
        if (pid_of(display, children[i]) == pid && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && XGetTransientForHint(display, children[i], &owner) && owner) {
            found.push_back(children[i]);
        }
    }
    if (children) XFree(children);
    return found;
}

void press_with_alt(Display* display, KeySym key) {
    const KeyCode alt = XKeysymToKeycode(display, XK_Alt_L);
    const KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, alt, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XTestFakeKeyEvent(display, alt, False, CurrentTime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: native-question <pid> [<letter>]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "native-question: no display\n");
        return 2;
    }
    XSetErrorHandler(x11_windows::ignore_vanished_windows);
    const auto dialogs = dialogs_of(display, std::strtol(argv[1], nullptr, 10));
    int status = 0;
    if (argc == 2) {
        for (Window dialog : dialogs) std::printf("%s\n", title_of(display, dialog).c_str());
    } else if (dialogs.empty()) {
        status = 1;
    } else {
        // No window manager runs under the test display: focus is given here.
        XSetInputFocus(display, dialogs.front(), RevertToParent, CurrentTime);
        XSync(display, False);
        press_with_alt(display, XStringToKeysym(argv[2]));
    }
    XSync(display, False);
    XCloseDisplay(display);
    return status;
}
