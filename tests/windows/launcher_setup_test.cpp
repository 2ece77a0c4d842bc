// The launcher's own setup program (packaging/windows/zandori-setup.nsi),
// built around a stand-in launcher that reports how it was started.
#include <windows.h>

#include <gtest/gtest.h>

#include "fixtures.hpp"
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
