// One launcher per user on Windows: a later start, a process of its own,
// hands its arguments to the running launcher through the mutex and the pipe.
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "fixtures.hpp"
#include "platform/single_instance.hpp"

using namespace zandori;
using namespace zandori::platform;

namespace {

// Gives the exit code of the finished process. When it cannot be started, the system error comes
// back with the top bit set, so error 3 becomes 0x80000003 and is not mistaken for the helper's
// own exit code 3.
DWORD run(const std::wstring& line) {
    // CreateProcessW may write into the command line it is given, so it gets a copy of its own.
    std::wstring command = line;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return GetLastError() | 0x80000000u;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// The program's path is quoted because it may contain spaces. The arguments are not, so they split
// at each space.
std::wstring later_start(const wchar_t* name, const std::wstring& arguments) {
    return L"\"" + windows_fixtures::built("claim_instance.exe").wstring() + L"\" " + name + L" " + arguments;
}

}  // namespace

TEST(SingleInstance, ALaterStartHandsItsArgumentsOverAndALockGoneWithItsHolderIsTakenOver) {
    const wchar_t* name = L"zandori-instance-test";
    // These are declared outside the block so that they outlive the guard, whose handler refers to
    // them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::string>> heard;
    {
        auto claim = claim_instance("zandori-instance-test", {});
        ASSERT_TRUE(claim) << claim.error();
        auto* guard = std::get_if<std::unique_ptr<InstanceGuard>>(&*claim);
        ASSERT_TRUE(guard);
        (*guard)->listen([&](Result<std::vector<std::string>> arguments) {
            std::lock_guard lock(mutex);
            heard.push_back(arguments ? *arguments : std::vector<std::string>{"refused: " + arguments.error()});
            changed.notify_all();
        });
        ASSERT_EQ(run(later_start(name, L"zandori://launch/keyjam --started-by-system")), 0u);
        std::unique_lock lock(mutex);
        // The condition is tested before waiting, so a notification sent before this point is not
        // missed.
        changed.wait(lock, [&] { return !heard.empty(); });
        EXPECT_EQ(heard.front(), (std::vector<std::string>{"zandori://launch/keyjam", "--started-by-system"}));
    }
    // The running launcher is gone: the next start is the launcher itself.
    EXPECT_EQ(run(later_start(name, L"x")), 3u);
}
