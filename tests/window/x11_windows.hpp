// What the window tests' X11 tools share: finding a process's windows on a
// display whose windows come and go while it is walked.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace x11_windows {

// A web process that has just been started again opens and drops windows of
// its own; Xlib's default handler ends the program on such a BadWindow. A
// window that is gone simply has no pid here.
inline int ignore_vanished_windows(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch) return 0;
    char text[256];
    XGetErrorText(error->display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text);
    std::exit(2);
}

// The process that says it owns `window`, or -1.
inline long pid_of(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &left, &data) == Success &&
        data && count == 1 && format == 32) {
        pid = *reinterpret_cast<long*>(data);
    }
    if (data) XFree(data);
    return pid;
}

}  // namespace x11_windows
