#pragma once
// Where the main window opens on a monitor of a given DPI, for a window
// system that works in physical pixels (Win32 with per-monitor awareness).
namespace zandori::shell {

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Rect&) const = default;
};

// Logical pixels at 96 DPI; rounded to the nearest physical pixel.
int physical_pixels(int logical, unsigned dpi);

// The window's logical size scaled to `dpi`, centred in the monitor's work
// area (both in physical pixels). A window larger than the work area starts
// at its top-left corner, so its title bar stays on the monitor.
Rect centred_window(int logical_width, int logical_height, unsigned dpi, const Rect& work_area);

}  // namespace zandori::shell
