// Where the main window opens, in physical pixels, on monitors of any scale.
#include <gtest/gtest.h>

#include "shell/window_geometry.hpp"

using zandori::shell::centred_window;
using zandori::shell::Rect;

TEST(WindowGeometry, TheLogicalSizeIsScaledAndCentredInTheWorkArea) {
    struct Row {
        const char* name;
        unsigned dpi;
        Rect work_area;
        Rect expected;
    };
    // The size is 1180 x 760 times dpi / 96, and half the space left over is added to the work
    // area's corner. At 168 dpi the width is 2065, and (3840 - 2065) / 2 = 887.5 becomes 887. With
    // the bar at the top, 48 + (1032 - 760) / 2 = 184. A window larger than the work area keeps
    // its size and starts at the area's corner, so its title bar stays on screen.
    const Row rows[] = {
        {"100% on a full HD monitor", 96, {0, 0, 1920, 1040}, {370, 140, 1180, 760}},
        {"125%", 120, {0, 0, 2560, 1400}, {542, 225, 1475, 950}},
        {"150% on a 4K monitor", 144, {0, 0, 3840, 2080}, {1035, 470, 1770, 1140}},
        {"175% rounds to whole pixels", 168, {0, 0, 3840, 2080}, {887, 375, 2065, 1330}},
        {"a monitor left of the main one", 96, {-1920, 0, 1920, 1080}, {-1550, 160, 1180, 760}},
        {"a task bar at the top", 96, {0, 48, 1920, 1032}, {370, 184, 1180, 760}},
        {"larger than a small work area", 120, {0, 0, 1366, 728}, {0, 0, 1475, 950}},
        {"larger on a monitor left and above", 144, {-1366, -728, 1366, 728}, {-1366, -728, 1770, 1140}},
    };
    for (const auto& row : rows) {
        const Rect got = centred_window(1180, 760, row.dpi, row.work_area);
        EXPECT_EQ(got, row.expected) << row.name << ": got " << got.left << "," << got.top << " " << got.width << "x"
                                     << got.height;
    }
}
