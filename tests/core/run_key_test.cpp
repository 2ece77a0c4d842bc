#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>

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

}  // namespace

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
