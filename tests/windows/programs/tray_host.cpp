// The launcher's tray, hosted alone: the window the launcher makes stands in
// for a running launcher hidden in the notification area, which wine cannot
// run for real (no WebView2 Runtime). It appends a line to the report file for
// each thing it goes through: "ready" once the tray is there, "show" and
// "quit" when its actions are asked for, "ended" on the way out.
// Usage: tray_host <report file> [--keeps-running]
//   --keeps-running: Quit is refused, as when the launcher's page keeps it.
#include <windows.h>

#include <fstream>
#include <string>

#include "shell/tray.hpp"

namespace {

void report(const wchar_t* file, const char* line) {
    std::ofstream(file, std::ios::binary | std::ios::app) << line << "\n";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    const wchar_t* file = argv[1];
    const bool keeps_running = argc > 2 && std::wstring(argv[2]) == L"--keeps-running";
    auto tray = zandori::shell::create_tray({}, {[file] { report(file, "show"); },
                                                 [file, keeps_running] {
                                                     report(file, "quit");
                                                     if (!keeps_running) PostQuitMessage(0);
                                                 }});
    report(file, "ready");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    tray.reset();
    report(file, "ended");
    return 0;
}
