/*
 * Scales a logical window size to physical pixels and centres it in a work area.
 */
#include "shell/window_geometry.hpp"

#include <algorithm>

namespace zandori::shell {

int physical_pixels(int logical, unsigned dpi) {
    // Adding 48, half of 96, rounds to nearest: 101 at 144 DPI is 14592 / 96 = 152.
    return static_cast<int>((static_cast<long long>(logical) * dpi + 48) / 96);
}

Rect centred_window(int logical_width, int logical_height, unsigned dpi, const Rect& work_area) {
    const int width = physical_pixels(logical_width, dpi);
    const int height = physical_pixels(logical_height, dpi);
    return {work_area.left + std::max(0, (work_area.width - width) / 2),
            work_area.top + std::max(0, (work_area.height - height) / 2), width, height};
}

}  // namespace zandori::shell
