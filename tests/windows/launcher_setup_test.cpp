// The launcher's own setup program (packaging/windows/zandori-setup.nsi),
// built around a stand-in launcher that reports how it was started, and the
// uninstaller it leaves.
#include <windows.h>

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "dialogs.hpp"
#include "fixtures.hpp"
#include "hosted_tray.hpp"
#include "platform/autostart.hpp"
#include "test_env.hpp"

namespace fs = std::filesystem;
using windows_fixtures::built;

namespace {

std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The setup with `switches` appended to its quoted path as they are, the way
// the self-updater's shell start and a user's command line pass them.
DWORD run_setup(const fs::path& setup, const std::wstring& switches) {
    std::wstring line = L"\"" + setup.wstring() + L"\" " + switches;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(setup.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return GetLastError() | 0x80000000u;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

class LauncherSetup : public ::testing::Test {
protected:
    void SetUp() override { root_ = test_env::make_temp_dir("zandori setup-"); }
    void TearDown() override {
        const std::error_code error = windows_fixtures::remove_when_released(root_);
        EXPECT_FALSE(error) << error.message();
    }
    fs::path root_;
};

}  // namespace

TEST_F(LauncherSetup, SilentInstallThenAPassiveUpdateIntoTheSameFolderThatStartsTheLauncher) {
    const fs::path dir = root_ / "Ann Lee's Apps" / "Zandori";
    ASSERT_EQ(run_setup(built("zandori-setup-1.exe"), L"/S /D=" + dir.wstring()), 0u);
    EXPECT_EQ(bytes_of(dir / "zandori.exe"), bytes_of(built("record_start.exe")));
    EXPECT_TRUE(fs::exists(dir / "uninstall.exe"));
    EXPECT_FALSE(fs::exists(dir / "started.txt")) << "no /R, nothing started";

    // The self-updater's hand-off: no folder given, the installed one is found again.
    ASSERT_EQ(run_setup(built("zandori-setup-2.exe"), L"/P /R /UPDATE /ARGS --minimized \"two words\" --log=/P"), 0u);
    EXPECT_EQ(bytes_of(dir / "zandori.exe"), bytes_of(built("record_start_2.exe")));
    EXPECT_FALSE(fs::exists(dir / "zandori.exe.new"));
    auto report = windows_fixtures::wait_for_report(dir / "started.txt");
    ASSERT_FALSE(report.empty()) << "the new launcher was started";
    // Everything after /ARGS reaches the launcher as it was, even what looks like a switch.
    EXPECT_TRUE(report.ends_with("zandori.exe\" --minimized \"two words\" --log=/P\n")) << report;
}

TEST_F(LauncherSetup, ASilentInstallThatCannotWriteFailsAndKeepsTheInstalledLauncher) {
    const fs::path dir = root_ / "Zandori";
    ASSERT_EQ(run_setup(built("zandori-setup-1.exe"), L"/S /D=" + dir.wstring()), 0u);
    // A folder where the new file has to be written.
    fs::create_directories(dir / "zandori.exe.new" / "in the way");
    EXPECT_NE(run_setup(built("zandori-setup-2.exe"), L"/S /D=" + dir.wstring()), 0u);
    EXPECT_EQ(bytes_of(dir / "zandori.exe"), bytes_of(built("record_start.exe")));
}

namespace {

const wchar_t* const uninstall_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zandori";

bool uninstall_entry_exists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, uninstall_key, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::optional<DWORD> entry_number(const wchar_t* name) {
    DWORD value = 0, size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, uninstall_key, name, RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

std::wstring entry_text(const wchar_t* name) {
    wchar_t value[512];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, uninstall_key, name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return {};
    }
    return value;
}

fs::path known_folder(const KNOWNFOLDERID& id) {
    PWSTR raw = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &raw))) return {};
    fs::path path(raw);
    CoTaskMemFree(raw);
    return path;
}

// The launcher's data as a user has it: a program installed through it, the
// record of it, and a log.
struct LauncherData {
    fs::path roaming = known_folder(FOLDERID_RoamingAppData) / "com.zandori.launcher";
    fs::path local = known_folder(FOLDERID_LocalAppData) / "com.zandori.launcher";

    void place() const {
        fs::create_directories(roaming / "tools" / "goo-arena");
        std::ofstream(roaming / "tools" / "goo-arena" / "goo-arena.exe") << "a game";
        std::ofstream(roaming / "installed-tools.json") << R"({"goo-arena":{"version":"1.0.0"}})";
        fs::create_directories(local / "logs");
        std::ofstream(local / "logs" / "zandori.log") << "a log line\n";
    }
    bool all_there() const {
        return fs::exists(roaming / "tools" / "goo-arena" / "goo-arena.exe") &&
               fs::exists(roaming / "installed-tools.json") && fs::exists(local / "logs" / "zandori.log");
    }
    bool none_there() const { return !fs::exists(roaming) && !fs::exists(local); }
    void remove() const {
        std::error_code ignored;
        fs::remove_all(roaming, ignored);
        fs::remove_all(local, ignored);
    }
};

// Runs the installed uninstaller as Apps and Features does, answering its
// question (when it asks one) with `answer`, and waits until it has removed
// the install folder. It hands over to a copy of itself in the temporary
// folder, which asks and does the work. The question's text, empty when none
// was asked.
std::wstring run_uninstaller(const fs::path& dir, const std::wstring& switches, int answer) {
    const fs::path uninstaller = dir / "uninstall.exe";
    std::wstring line = L"\"" + uninstaller.wstring() + L"\" " + switches;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(uninstaller.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "could not start the uninstaller: " << GetLastError();
        return {};
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::wstring asked;
    HANDLE asker = nullptr;
    // Bounded, so a box nobody expected cannot hold the test.
    for (int i = 0; i < 1200 && fs::exists(dir); ++i) {
        auto dialog = windows_dialogs::find_dialog(
            [](const windows_dialogs::Dialog& d) { return d.text.find(L"Also remove") != std::wstring::npos; });
        if (dialog && asked.empty()) {
            asked = dialog->text;
            asker = OpenProcess(SYNCHRONIZE, FALSE, dialog->process);
            windows_dialogs::press(*dialog, answer);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(fs::exists(dir)) << "the uninstaller did not finish";
    if (asker) {
        WaitForSingleObject(asker, 60000);
        CloseHandle(asker);
    }
    return asked;
}

}  // namespace

TEST_F(LauncherSetup, AppsAndFeaturesShowTheInstalledSizeAndTheWebsite) {
    const fs::path dir = root_ / "Zandori";
    ASSERT_EQ(run_setup(built("zandori-setup-1.exe"), L"/S /D=" + dir.wstring()), 0u);
    std::uintmax_t bytes = 0, files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) bytes += entry.file_size(), ++files;
    }
    auto size = entry_number(L"EstimatedSize");
    ASSERT_TRUE(size) << "no EstimatedSize";
    // In KB, of what was installed; rounding may differ by a KB a file.
    EXPECT_LE(bytes / 1024, *size + files);
    EXPECT_LE(*size, bytes / 1024 + files);
    EXPECT_EQ(entry_text(L"URLInfoAbout"), L"https://zandori.example/");
    EXPECT_EQ(entry_text(L"HelpLink"), L"https://zandori.example/");
    run_uninstaller(dir, L"/S", IDNO);
}

TEST_F(LauncherSetup, UninstallingAsksWhetherTheProgramsAndTheDataGoToo) {
    struct Row {
        const char* name;
        std::wstring switches;
        int answer;
        bool asks;
        bool data_kept;
    };
    const Row rows[] = {
        {"the default answer keeps them", L"", IDNO, true, true},
        {"yes removes them", L"", IDYES, true, false},
        {"a silent uninstall keeps them without asking", L"/S", IDYES, false, true},
    };
    const LauncherData data;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path dir = root_ / "Zandori";
        ASSERT_EQ(run_setup(built("zandori-setup-1.exe"), L"/S /D=" + dir.wstring()), 0u);
        data.place();

        const std::wstring asked = run_uninstaller(dir, row.switches, row.answer);
        EXPECT_EQ(!asked.empty(), row.asks);
        EXPECT_EQ(data.all_there(), row.data_kept);
        if (!row.data_kept) EXPECT_TRUE(data.none_there());
        // Nothing of ours is left in the install folder or the registry.
        EXPECT_FALSE(fs::exists(dir)) << "the install folder is left";
        // The uninstaller (a copy of itself in the temporary folder) deletes
        // its entry after the folder: give it the moments it takes.
        for (int i = 0; i < 300 && uninstall_entry_exists(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(uninstall_entry_exists());
        data.remove();
    }
}

namespace {

const wchar_t* const run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring run_value() {
    wchar_t value[1024];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, run_key, L"Zandori", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return {};
    }
    return value;
}

struct Answer {
    std::wstring text;  // a part of the box's text
    int button;
};

struct Uninstalled {
    DWORD code = STILL_ACTIVE;
    std::vector<std::wstring> asked;  // the boxes' texts, in the order they came
};

// Runs the installed uninstaller in place (`_?=`: it hands over to no copy of
// itself, so it can be waited for), answering each box whose text holds an
// answer's text as a user would.
Uninstalled uninstall_in_place(const fs::path& dir, const std::wstring& switches, const std::vector<Answer>& answers) {
    const fs::path uninstaller = dir / "uninstall.exe";
    std::wstring line = L"\"" + uninstaller.wstring() + L"\" " + switches + L" _?=" + dir.wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    Uninstalled done;
    if (!CreateProcessW(uninstaller.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        ADD_FAILURE() << "could not start the uninstaller: " << GetLastError();
        return done;
    }
    CloseHandle(process.hThread);
    std::vector<HWND> answered;
    // Bounded, so a box nobody expected cannot hold the test.
    for (int i = 0; i < 1200 && WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT; ++i) {
        auto dialog = windows_dialogs::find_dialog([&](const windows_dialogs::Dialog& d) {
            return d.process == process.dwProcessId && !d.text.empty() &&
                   std::find(answered.begin(), answered.end(), d.window) == answered.end();
        });
        if (!dialog) continue;
        for (const Answer& answer : answers) {
            if (dialog->text.find(answer.text) == std::wstring::npos) continue;
            done.asked.push_back(dialog->text);
            answered.push_back(dialog->window);
            windows_dialogs::press(*dialog, answer.button);
            break;
        }
    }
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        ADD_FAILURE() << "the uninstaller did not end";
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, 60000);
    }
    GetExitCodeProcess(process.hProcess, &done.code);
    CloseHandle(process.hProcess);
    return done;
}

}  // namespace

// A launcher hidden in the tray is asked to quit before anything goes; one
// that stays keeps everything in place, the data the user chose to remove
// too. The start with the system goes with the launcher it starts.
TEST_F(LauncherSetup, UninstallingEndsTheRunningLauncherFirstAndTakesItsStartWithTheSystem) {
    struct Row {
        const char* name;
        std::wstring switches;
        std::vector<Answer> answers;
        bool launcher_stays;
        bool run_value_is_this_installs;
        DWORD code;
        bool removed;
    };
    const Row rows[] = {
        {"silent: the launcher quits when asked, then it all goes", L"/S", {}, false, true, 0, true},
        {"silent: a launcher that stays keeps it all in place", L"/S", {}, true, true, 2, false},
        {"asked: the user gives up while the launcher stays",
         L"",
         {{L"Also remove", IDYES}, {L"Zandori is still running", IDCANCEL}},
         true,
         true,
         2,
         false},
        {"another install's start with the system is left", L"/S", {}, false, false, 0, true},
    };
    const LauncherData data;
    const fs::path elsewhere = L"C:\\Other Place\\Zandori\\zandori.exe";
    int run = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path dir = root_ / "Zandori";
        ASSERT_EQ(run_setup(built("zandori-setup-1.exe"), L"/S /D=" + dir.wstring()), 0u);
        fs::copy_file(built("tray_host.exe"), dir / "zandori.exe", fs::copy_options::overwrite_existing);
        data.place();
        const fs::path started = row.run_value_is_this_installs ? dir / "zandori.exe" : elsewhere;
        ASSERT_TRUE(zandori::platform::set_start_with_system(true, started).ok());
        const std::wstring entry = run_value();
        {
            windows_fixtures::HostedTray launcher(dir / "zandori.exe", root_ / ("tray-" + std::to_string(++run)),
                                                  row.launcher_stays);
            ASSERT_TRUE(launcher.said("ready"));

            const Uninstalled done = uninstall_in_place(dir, row.switches, row.answers);
            EXPECT_EQ(done.code, row.code);
            EXPECT_EQ(done.asked.size(), row.answers.size());
            EXPECT_TRUE(launcher.said("quit")) << "the launcher was not asked to quit";
            EXPECT_EQ(launcher.running(), row.launcher_stays);
            EXPECT_EQ(fs::exists(dir / "zandori.exe"), !row.removed);
            EXPECT_EQ(uninstall_entry_exists(), !row.removed);
            EXPECT_TRUE(data.all_there());
            EXPECT_EQ(run_value(), row.removed && row.run_value_is_this_installs ? L"" : entry);
        }
        ASSERT_TRUE(zandori::platform::set_start_with_system(false, started).ok());
        data.remove();
        run_uninstaller(dir, L"/S", IDNO);
        ASSERT_FALSE(windows_fixtures::remove_when_released(dir));
    }
}

namespace {

std::wstring link_class_text(const wchar_t* subkey, const wchar_t* name) {
    wchar_t value[512];
    DWORD size = sizeof value;
    const std::wstring key = std::wstring(L"Software\\Classes\\zandori") + subkey;
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS) {
        return L"(none)";
    }
    return value;
}

}  // namespace

TEST_F(LauncherSetup, TheSetupMakesTheLauncherTheHandlerOfItsLinksAndTheUninstallerUndoesIt) {
    const fs::path dir = root_ / "Zandori";
    ASSERT_EQ(run_setup(built("zandori-setup-1.exe"), L"/S /D=" + dir.wstring()), 0u);
    EXPECT_EQ(link_class_text(L"", L"URL Protocol"), L"");
    // The link reaches the launcher as one argument, whatever it holds.
    EXPECT_EQ(link_class_text(L"\\shell\\open\\command", nullptr),
              L"\"" + (dir / "zandori.exe").wstring() + L"\" \"%1\"");
    run_uninstaller(dir, L"/S", IDNO);
    // The uninstaller's last steps come after the folder is gone.
    for (int i = 0; i < 300 && link_class_text(L"", L"URL Protocol") != L"(none)"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(link_class_text(L"", L"URL Protocol"), L"(none)");
    EXPECT_EQ(link_class_text(L"\\shell\\open\\command", nullptr), L"(none)");
}
