// The tray's hidden window under a close request from another program, as
// taskkill without /F sends one to every top-level window of a process.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "hosted_tray.hpp"
#include "test_env.hpp"

namespace fs = std::filesystem;
using windows_fixtures::built;
using windows_fixtures::HostedTray;

namespace {

// Whether the notification area holds an icon of `window`: only an icon that
// is there can be changed.
bool has_icon(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 1;
    data.uFlags = NIF_TIP;
    wcscpy(data.szTip, L"Zandori");
    return Shell_NotifyIconW(NIM_MODIFY, &data);
}

}  // namespace

// The window stays with its icon whatever the answer; the request reaches the
// launcher as its tray's Quit does, which ends it when nothing keeps it.
TEST(TrayWindow, ACloseRequestFromAnotherProgramIsAQuitThroughTheLauncher) {
    struct Row {
        const char* name;
        bool keeps_running;
    };
    const Row rows[] = {
        {"the launcher keeps running (its page keeps it)", true},
        {"the launcher agrees and ends", false},
    };
    const fs::path folder = test_env::make_temp_dir("zandori tray-");
    int run = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path report = folder / ("report-" + std::to_string(++run) + ".txt");
        HostedTray tray(built("tray_host.exe"), report, row.keeps_running);
        ASSERT_TRUE(tray.said("ready"));
        HWND window = tray.window();
        ASSERT_TRUE(window);
        ASSERT_TRUE(has_icon(window));

        SendMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_TRUE(tray.said("quit")) << "the close request did not reach the launcher's Quit";
        if (row.keeps_running) {
            EXPECT_TRUE(IsWindow(window));
            EXPECT_TRUE(tray.running());
            EXPECT_TRUE(has_icon(window));
        } else {
            EXPECT_TRUE(tray.ends());
            EXPECT_TRUE(tray.said("ended"));
        }
    }
    fs::remove_all(folder);
}
