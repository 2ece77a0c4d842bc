// The real launcher under wine, which has no WebView2 Runtime: the launcher
// says so in a message box and in its log and ends with an error, and its
// setup program asks before installing without the runtime and hands an
// update over to the new launcher with its arguments.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include "dialogs.hpp"
#include "fixtures.hpp"
#include "test_env.hpp"

namespace fs = std::filesystem;
using windows_dialogs::Dialog;
using windows_dialogs::press;
using windows_dialogs::wait_for_dialog;
using windows_fixtures::built;

namespace {

const std::wstring runtime_needed = L"Zandori needs the Microsoft Edge WebView2 Runtime";
const std::wstring runtime_address = L"https://developer.microsoft.com/microsoft-edge/webview2/";
const wchar_t* const runtime_client =
    L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

struct Started {
    HANDLE process = nullptr;
    DWORD id = 0;
};

Started start(const fs::path& program, const std::wstring& arguments) {
    std::wstring line = L"\"" + program.wstring() + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return {};
    }
    CloseHandle(process.hThread);
    return {process.hProcess, process.dwProcessId};
}

// The exit code, after up to a minute; STILL_ACTIVE (and the process ended)
// when it was still running.
DWORD wait_for_exit(HANDLE process) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(process, 60000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process, &code);
    } else {
        TerminateProcess(process, 1);
    }
    CloseHandle(process);
    return code;
}

std::string read_all(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Everything the launchers started in this profile logged.
std::string launcher_logs() {
    PWSTR raw = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw))) return {};
    fs::path logs = fs::path(raw) / "com.zandori.launcher" / "logs";
    CoTaskMemFree(raw);
    std::string all;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(logs, error)) all += read_all(entry.path());
    return all;
}

bool contains(const std::wstring& text, const std::wstring& part) { return text.find(part) != std::wstring::npos; }
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct SetupRun {
    DWORD exit_code = STILL_ACTIVE;
    std::optional<std::wstring> asked;  // the text of the setup's message box, when it showed one
};

// Runs a setup program, answering its message box (if it shows one) with
// `answer`; bounded, so a box nobody expected cannot hold the test.
SetupRun run_setup(const fs::path& setup, const std::wstring& switches, int answer) {
    Started started = start(setup, switches);
    SetupRun run;
    if (!started.process) return run;
    for (int i = 0; i < 1200 && WaitForSingleObject(started.process, 100) == WAIT_TIMEOUT; ++i) {
        // The setup's own window is a dialog box too, and its progress lines
        // name the files it writes, WebView2Loader.dll among them: only the
        // question counts.
        auto dialog = windows_dialogs::find_dialog(
            [&](const Dialog& d) { return d.process == started.id && contains(d.text, runtime_needed); });
        if (dialog && !run.asked) {
            run.asked = dialog->text;
            press(*dialog, answer);
        }
    }
    run.exit_code = wait_for_exit(started.process);
    return run;
}

class LauncherWindow : public ::testing::Test {
protected:
    void SetUp() override { root_ = test_env::make_temp_dir("zandori window-"); }
    void TearDown() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, runtime_client);
        const std::error_code error = windows_fixtures::remove_when_released(root_);
        EXPECT_FALSE(error) << error.message();
    }
    fs::path root_;
};

}  // namespace

TEST_F(LauncherWindow, WithoutTheRuntimeTheLauncherSaysSoInABoxAndItsLogAndEndsWithAnError) {
    Started launcher = start(ZANDORI_LAUNCHER, L"--minimized --asked-by=missing-runtime-test");
    ASSERT_TRUE(launcher.process) << "could not start " << ZANDORI_LAUNCHER;
    auto dialog = wait_for_dialog([&](const Dialog& d) { return d.process == launcher.id && d.title == L"Zandori"; });
    ASSERT_TRUE(dialog) << "the launcher showed no message box";
    EXPECT_TRUE(contains(dialog->text, runtime_needed));
    EXPECT_TRUE(contains(dialog->text, runtime_address));
    // The box waits for the user: the launcher has not gone on without them.
    EXPECT_EQ(WaitForSingleObject(launcher.process, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    press(*dialog, IDOK);
    EXPECT_EQ(wait_for_exit(launcher.process), 1u);

    const std::string logs = launcher_logs();
    EXPECT_TRUE(contains(logs, "--asked-by=missing-runtime-test")) << logs;
    EXPECT_TRUE(contains(logs, "Zandori needs the Microsoft Edge WebView2 Runtime")) << logs;
    EXPECT_TRUE(contains(logs, "https://developer.microsoft.com/microsoft-edge/webview2/")) << logs;
}

TEST_F(LauncherWindow, APassiveInstallAsksWithoutTheRuntimeAndASilentOneDoesNot) {
    struct Row {
        const char* name;
        const wchar_t* switches;
        bool runtime_recorded;
        int answer;
        bool expect_asked;
        bool expect_installed;
    };
    const Row rows[] = {
        {"passive, the user cancels", L"/P", false, IDCANCEL, true, false},
        {"passive, the user goes on", L"/P", false, IDOK, true, true},
        {"passive, the runtime is there", L"/P", true, IDCANCEL, false, true},
        {"silent", L"/S", false, IDCANCEL, false, true},
    };
    int n = 0;
    for (const auto& row : rows) {
        if (row.runtime_recorded) {
            const wchar_t version[] = L"131.0.2903.40";
            ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, runtime_client, L"pv", REG_SZ, version, sizeof version),
                      ERROR_SUCCESS);
        } else {
            RegDeleteTreeW(HKEY_CURRENT_USER, runtime_client);
        }
        const fs::path dir = root_ / ("install " + std::to_string(++n));
        auto run = run_setup(built("zandori-real-setup-1.exe"), std::wstring(row.switches) + L" /D=" + dir.wstring(),
                             row.answer);
        EXPECT_EQ(run.asked.has_value(), row.expect_asked) << row.name;
        if (run.asked) EXPECT_TRUE(contains(*run.asked, runtime_address)) << row.name;
        EXPECT_NE(run.exit_code, static_cast<DWORD>(STILL_ACTIVE)) << row.name;
        EXPECT_EQ(fs::exists(dir / "zandori.exe"), row.expect_installed) << row.name;
        EXPECT_EQ(fs::exists(dir / "WebView2Loader.dll"), row.expect_installed) << row.name;
        if (row.expect_installed) {
            EXPECT_EQ(run.exit_code, 0u) << row.name;
            EXPECT_EQ(read_all(dir / "zandori.exe"), read_all(ZANDORI_LAUNCHER)) << row.name;
        }
    }
}

TEST_F(LauncherWindow, AnUpdateReplacesTheRealLauncherAndStartsTheNewOneWithItsArguments) {
    const fs::path dir = root_ / "Ann Lee's Apps" / "Zandori";
    ASSERT_EQ(run_setup(built("zandori-real-setup-1.exe"), L"/S /D=" + dir.wstring(), IDCANCEL).exit_code, 0u);

    // The self-updater's hand-off, as the running launcher starts it.
    auto update = run_setup(built("zandori-real-setup-2.exe"),
                            L"/P /R /UPDATE /ARGS --minimized \"two words\" --asked-by=update-test", IDCANCEL);
    EXPECT_FALSE(update.asked) << "an update goes on without asking";
    ASSERT_EQ(update.exit_code, 0u);
    EXPECT_EQ(read_all(dir / "zandori.exe"), read_all(ZANDORI_NEXT_LAUNCHER));

    const fs::path installed = dir / "zandori.exe";
    auto dialog = wait_for_dialog([&](const Dialog& d) {
        if (d.title != L"Zandori") return false;
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, d.process);
        if (!process) return false;
        wchar_t image[MAX_PATH + 1];
        DWORD size = MAX_PATH + 1;
        std::error_code error;
        bool ours = QueryFullProcessImageNameW(process, 0, image, &size) &&
                    fs::equivalent(fs::path(std::wstring(image, size)), installed, error);
        CloseHandle(process);
        return ours;
    });
    ASSERT_TRUE(dialog) << "the installed launcher was not started, or showed no message box";
    EXPECT_TRUE(contains(dialog->text, runtime_needed));
    HANDLE launcher = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, dialog->process);
    ASSERT_TRUE(launcher);
    press(*dialog, IDOK);
    EXPECT_EQ(wait_for_exit(launcher), 1u);

    // The new version ran, with everything after /ARGS as it was given.
    const std::string logs = launcher_logs();
    const auto started = logs.find("zandori.exe\" --minimized \"two words\" --asked-by=update-test");
    ASSERT_NE(started, std::string::npos) << logs;
    const auto line = logs.rfind('\n', started);
    EXPECT_TRUE(contains(logs.substr(line, started - line), "started as:")) << logs;
    EXPECT_TRUE(contains(logs, "Zandori 0.2.0 starting")) << logs;
}

// The tray takes the executable's icon 1; without it Windows shows its
// generic application icon there, in Explorer and in the taskbar.
TEST(LauncherIcon, TheExecutableCarriesTheLauncherIconAtTheSizesTheShellAsksFor) {
    HMODULE launcher = LoadLibraryExW(fs::path(ZANDORI_LAUNCHER).c_str(), nullptr,
                                      LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(launcher) << "could not read " << ZANDORI_LAUNCHER;
    HRSRC group = FindResourceW(launcher, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
    ASSERT_TRUE(group) << "no icon group 1";
    for (int size : {16, 32, 48, 256}) {
        HANDLE icon = LoadImageW(launcher, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0);
        EXPECT_TRUE(icon) << size << " px";
        if (icon) DestroyIcon(static_cast<HICON>(icon));
    }
    FreeLibrary(launcher);
}
