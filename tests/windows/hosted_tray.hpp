#pragma once
// The launcher's tray alone (programs/tray_host.cpp), started from a given
// file as a launcher would run from its install folder, and found the way
// other programs find it: by its window's class, in its process.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace windows_fixtures {

class HostedTray {
public:
    // Starts `program` (a copy of tray_host.exe) and waits, up to a minute,
    // until its tray is there.
    HostedTray(const std::filesystem::path& program, const std::filesystem::path& report, bool keeps_running)
        : report_(report) {
        std::wstring line = L"\"" + program.wstring() + L"\" \"" + report.wstring() + L"\"" +
                            (keeps_running ? L" --keeps-running" : L"");
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &started)) {
            return;
        }
        CloseHandle(started.hThread);
        process_ = started.hProcess;
        id_ = started.dwProcessId;
        for (int i = 0; i < 600 && !said("ready") && running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    HostedTray(const HostedTray&) = delete;
    HostedTray& operator=(const HostedTray&) = delete;
    ~HostedTray() {
        if (!process_) return;
        if (running()) TerminateProcess(process_, 1);
        WaitForSingleObject(process_, 60000);
        CloseHandle(process_);
    }

    bool running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
    // Waits up to a minute for the program to end.
    bool ends() const { return process_ && WaitForSingleObject(process_, 60000) == WAIT_OBJECT_0; }

    // The tray's window in this process; none when it has none.
    HWND window() const {
        HWND window = nullptr;
        while ((window = FindWindowExW(nullptr, window, L"ZandoriTray", nullptr))) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == id_) return window;
        }
        return nullptr;
    }

    // Whether the program reported `line`.
    bool said(const std::string& line) const {
        std::ifstream in(report_, std::ios::binary);
        for (std::string said; std::getline(in, said);) {
            if (said == line) return true;
        }
        return false;
    }

private:
    std::filesystem::path report_;
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
};

}  // namespace windows_fixtures
