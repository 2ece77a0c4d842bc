/*
 * Keeps the sign-in setting as one named value under the current user's Run key. Each call opens
 * the key with just the access it needs, does one registry operation and closes the key before
 * looking at the status, so failures do not leak the handle.
 */
#include <windows.h>

#include "platform/autostart.hpp"
#include "platform/platform.hpp"

namespace zandori::platform {
namespace fs = std::filesystem;

namespace {

constexpr const wchar_t* run_key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* value_name = L"Zandori";

// Creates the key if it is missing, otherwise opens it. The caller owns the handle and must close
// it.
Result<HKEY> open_run_key(REGSAM access) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, run_key, 0, nullptr, 0, access, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return fail("the Run key: " + os_error_text(static_cast<int>(status)));
    return key;
}

}  // namespace

Result<bool> starts_with_system() {
    auto key = open_run_key(KEY_QUERY_VALUE);
    if (!key) return Error{key.error()};
    // With no buffers passed, this only tests whether the value exists; its type and text are not
    // compared.
    LSTATUS status = RegQueryValueExW(*key, value_name, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(*key);
    if (status == ERROR_FILE_NOT_FOUND) return false;
    if (status != ERROR_SUCCESS) return fail("the Run key: " + os_error_text(static_cast<int>(status)));
    return true;
}

Result<void> set_start_with_system(bool on, const fs::path& executable) {
    auto key = open_run_key(KEY_SET_VALUE);
    if (!key) return Error{key.error()};
    LSTATUS status;
    if (on) {
        auto command = run_key_command(executable);
        // The size is in bytes and includes the closing null: with two-byte characters, a command
        // of 10 takes 22.
        status = RegSetValueExW(*key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                                static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
    } else {
        status = RegDeleteValueW(*key, value_name);
        if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    }
    RegCloseKey(*key);
    if (status != ERROR_SUCCESS) return fail("the Run key: " + os_error_text(static_cast<int>(status)));
    return {};
}

Result<fs::path> own_executable() {
    wchar_t program[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
    // A path that does not fit fills the buffer and returns its full size, MAX_PATH + 1, so a cut
    // path is refused.
    if (length == 0 || length > MAX_PATH) return fail(os_error_text(static_cast<int>(GetLastError())));
    return fs::path(std::wstring(program, length));
}

}  // namespace zandori::platform
