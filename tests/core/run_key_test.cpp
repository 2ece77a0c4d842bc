#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/autostart.hpp"

using namespace zandori::platform;

namespace {

// The Run key's value as Windows will read it at sign-in; empty when there is none.
std::wstring run_value() {
    wchar_t value[1024];
    DWORD size = sizeof value;
    LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                                  L"Zandori", RRF_RT_REG_SZ, nullptr, value, &size);
    return status == ERROR_SUCCESS ? std::wstring(value) : std::wstring();
}

// The value split as Windows splits a command line into a program and its
// arguments.
std::vector<std::wstring> split_as_windows_does(const std::wstring& command) {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(command.c_str(), &count);
    std::vector<std::wstring> split;
    for (int i = 0; words && i < count; ++i) split.emplace_back(words[i]);
    LocalFree(words);
    return split;
}

}  // namespace

// Whatever the path holds, Windows starts the very executable the value names,
// with the one argument that tells a start by the system.
TEST(RunKey, WindowsReadsBackThePathAndTheArgument) {
    struct Row {
        const char* name;
        std::wstring executable;
    };
    const Row rows[] = {
        {"spaces", L"C:\\Users\\Ann Lee\\App Data\\Zandori\\zandori.exe"},
        {"percent signs", L"C:\\100%\\%USERPROFILE%\\zandori.exe"},
        {"dollars and backticks", L"C:\\$HOME\\`id`\\zandori.exe"},
        {"a network share's leading backslashes", L"\\\\server\\share\\Zandori\\zandori.exe"},
        {"shell operators", L"C:\\a&b^c;(d) | e\\zandori.exe"},
        {"a trailing space in a folder name", L"C:\\ends with a space \\zandori.exe"},
        {"letters beyond ASCII", L"C:\\Users\\J\u00fcrgen\\\u30b2\u30fc\u30e0\\zandori.exe"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::wstring> expected = {
            row.executable, std::wstring(started_by_system_argument.begin(), started_by_system_argument.end())};
        EXPECT_EQ(split_as_windows_does(run_key_command(row.executable)), expected);
    }
}

// The value is set for an executable in a folder with a space, quoted, and
// removed again; removing twice is no error.
TEST(RunKey, IsSetQuotedAndRemoved) {
    // The user's own Run key: only in a profile made for the tests.
    const char* throwaway = std::getenv("ZANDORI_TEST_THROWAWAY_PROFILE");
    ASSERT_TRUE(throwaway && std::string(throwaway) == "1") << "run only in a throw-away profile (scripts/test-windows)";
    const std::filesystem::path executable = L"C:\\Program Files\\Zandori\\zandori.exe";
    ASSERT_TRUE(set_start_with_system(false, executable).ok());
    EXPECT_EQ(starts_with_system().value(), false);
    ASSERT_TRUE(set_start_with_system(true, executable).ok());
    EXPECT_EQ(run_value(), L"\"C:\\Program Files\\Zandori\\zandori.exe\" --started-by-system");
    EXPECT_EQ(starts_with_system().value(), true);
    ASSERT_TRUE(set_start_with_system(false, executable).ok());
    EXPECT_EQ(run_value(), L"");
    EXPECT_EQ(starts_with_system().value(), false);
    EXPECT_TRUE(set_start_with_system(false, executable).ok());
}
