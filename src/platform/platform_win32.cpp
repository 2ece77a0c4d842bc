/*
 * Carries out the platform calls with Win32, converting between UTF-8 and UTF-16 at the border.
 * Programs start in two ways: create_process takes a finished command line and hands back two
 * handles, which wait_for_exit or the caller must close, while shell_execute leaves the start to
 * the shell and serves shell_open, open_url and reveal_in_folder. Errors come from GetLastError,
 * an HRESULT or errno, and the last kind has to pass through errno_text because its numbers mean
 * something else to Windows.
 */
#include <windows.h>
#include <knownfolders.h>
#include <process.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cerrno>
#include <cstring>

#include "platform/platform.hpp"
#include "platform/self_process.hpp"
#include "platform/win32_text.hpp"
#include "platform/windows_command_line.hpp"
#include "platform/windows_update_command_line.hpp"

namespace zandori::platform {
namespace fs = std::filesystem;
using win32::utf8;
using win32::wide;

namespace {

// The system allocates `raw`, which is freed on both paths; the path object holds its own copy.
Result<fs::path> known_folder(const KNOWNFOLDERID& id) {
    PWSTR raw = nullptr;
    HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
    if (FAILED(hr)) {
        CoTaskMemFree(raw);
        return fail(os_error_text(static_cast<int>(hr)));
    }
    fs::path path(raw);
    CoTaskMemFree(raw);
    return path;
}

// The C library's errno values as the Win32 errors that cause them, so that
// failures read the same whichever layer noticed them.
DWORD win32_error_of(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM:
        // Windows refuses to open a folder as a file with "access denied".
        case EISDIR:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case ENOTDIR:
            return ERROR_DIRECTORY;
        case ENOSPC:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case EBUSY:
            return ERROR_BUSY;
        case EINVAL:
            return ERROR_INVALID_NAME;
        case EMFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        default:
            return 0;
    }
}

// The program comes first because the started process reads it as argv[0]. Quoting each argument
// keeps one with spaces whole when the line is split again.
std::wstring command_line(const fs::path& program, const std::vector<std::string>& args) {
    std::wstring line = quote_windows_argument(program.wstring());
    for (const auto& arg : args) line += L" " + quote_windows_argument(wide(arg));
    return line;
}

// CreateProcessW with no handles inherited: the relay's sockets must not
// live on in programs that outlive the launcher. Console programs still
// share the launcher's console, and with it its standard streams.
Result<PROCESS_INFORMATION> create_process(const fs::path& program, std::wstring line, const fs::path* working_dir) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Held in a local so that the pointer passed below stays valid during the call.
    std::wstring dir = working_dir ? working_dir->wstring() : std::wstring();
    // CreateProcessW may write into the command line, so `line` is this function's own modifiable
    // copy.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        working_dir ? dir.c_str() : nullptr, &startup, &process)) {
        return fail(os_error_text(static_cast<int>(GetLastError())));
    }
    return process;
}

// Takes over both handles and closes them whatever the outcome, so callers must not use them
// afterwards.
Result<std::uint32_t> wait_for_exit(PROCESS_INFORMATION process) {
    CloseHandle(process.hThread);
    Result<std::uint32_t> outcome = 0u;
    DWORD code = 0;
    if (WaitForSingleObject(process.hProcess, INFINITE) == WAIT_FAILED ||
        !GetExitCodeProcess(process.hProcess, &code)) {
        // The error is read before the process handle is closed, as CloseHandle could replace it.
        outcome = fail(os_error_text(static_cast<int>(GetLastError())));
    } else {
        outcome = static_cast<std::uint32_t>(code);
    }
    CloseHandle(process.hProcess);
    return outcome;
}

Result<void> shell_execute(const std::wstring& file, const std::wstring& parameters, const std::wstring& dir) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC keeps the call from returning before the start is done, as this thread may end or
    // run no message loop. NO_UI leaves failures to the returned error instead of a system dialog.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.lpDirectory = dir.empty() ? nullptr : dir.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return fail(os_error_text(static_cast<int>(GetLastError())));
    return {};
}

}  // namespace

Result<fs::path> roaming_data_dir() { return known_folder(FOLDERID_RoamingAppData); }

Result<fs::path> local_data_dir() { return known_folder(FOLDERID_LocalAppData); }

fs::path temp_dir() {
    // The trimming below stops at three characters, so "C:\Temp\" becomes "C:\Temp" but the root
    // "C:\" keeps the separator it needs.
    wchar_t buffer[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring path(buffer, length);
    // GetTempPathW ends the folder with a separator; joined paths read better without it.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return fs::path(path);
}

std::string os_error_text(int code) {
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own buffer in `text`, hence the
    // odd cast; LocalFree releases it and accepts null when no message was found.
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring description = length ? std::wstring(text, length) : L"Unknown error";
    LocalFree(text);
    // System messages end in a line break, which would split the text before the code is added.
    while (!description.empty() &&
           (description.back() == L'\r' || description.back() == L'\n' || description.back() == L' ')) {
        description.pop_back();
    }
    return utf8(description) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& error) {
    // Only the system category holds Win32 codes; other values are treated as errno numbers.
    if (error.category() == std::system_category()) return os_error_text(error.value());
    return errno_text(error.value());
}

std::string errno_text(int error) {
    // The translated code is also the one shown: EEXIST, 17 in the C library, reads as os error
    // 183.
    if (DWORD code = win32_error_of(error)) return os_error_text(static_cast<int>(code));
    return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

Result<void> create_private_folders(const fs::path& folder) {
    // The user's own application data folders are private already; a new
    // folder inherits their access list.
    std::error_code ec;
    // Folders that exist already are not an error here.
    fs::create_directories(folder, ec);
    if (ec) return fail(os_error_text(ec));
    return {};
}

// Answers 0, as no entry is changed.
Result<std::size_t> make_private_tree(const fs::path&, const std::vector<std::string>&) { return std::size_t{0}; }

// Windows has no umask to set, so the object does nothing and the field just gets a defined value.
PrivateFileCreation::PrivateFileCreation() : previous_(0) {}

PrivateFileCreation::~PrivateFileCreation() = default;

std::FILE* open_for_append(const fs::path& path) { return _wfopen(path.c_str(), L"ab"); }

Result<void> spawn_detached(const fs::path& program, const std::vector<std::string>& args,
                            const fs::path& working_dir) {
    auto process = create_process(program, command_line(program, args), &working_dir);
    if (!process) return Error{process.error()};
    // Closing the handles does not end the program; it only gives up this process's hold on it.
    CloseHandle(process->hThread);
    CloseHandle(process->hProcess);
    return {};
}

Result<std::uint32_t> run_and_wait(const fs::path& program, const std::vector<std::string>& args) {
    auto process = create_process(program, command_line(program, args), nullptr);
    if (!process) return Error{process.error()};
    return wait_for_exit(*process);
}

Result<std::uint32_t> run_setup_program(const fs::path& setup, const fs::path& install_dir) {
    // Uses a command line of its own, because the usual quoting would also quote the install
    // folder.
    auto process = create_process(setup, setup_command_line(setup, install_dir), nullptr);
    if (!process) return Error{process.error()};
    return wait_for_exit(*process);
}

Result<std::uint32_t> run_uninstaller(const fs::path& uninstaller, const fs::path& install_dir) {
    auto process = create_process(uninstaller, uninstaller_command_line(uninstaller, install_dir), nullptr);
    if (!process) return Error{process.error()};
    return wait_for_exit(*process);
}

Result<void> shell_open(const fs::path& program, const std::vector<std::string>& args, const fs::path& working_dir) {
    std::wstring parameters;
    // Nothing is quoted, so {"--name", "a b"} becomes `--name a b` and arrives as three arguments;
    // callers must quote for themselves.
    for (const auto& arg : args) {
        if (!parameters.empty()) parameters += L' ';
        parameters += wide(arg);
    }
    return shell_execute(program.wstring(), parameters, working_dir.wstring());
}

fs::path system_root() {
    wchar_t buffer[MAX_PATH + 1];
    UINT length = GetSystemWindowsDirectoryW(buffer, MAX_PATH + 1);
    // 0 means failure, and more than MAX_PATH means the buffer was too small; both fall back to
    // the usual folder.
    if (length == 0 || length > MAX_PATH) return fs::path(L"C:\\Windows");
    return fs::path(std::wstring(buffer, length));
}

Result<void> open_url(const std::string& url) { return shell_execute(wide(url), L"", L""); }

Result<void> reveal_in_folder(const fs::path& file) {
    // The switch makes Explorer open the containing folder with the file selected. Only the path
    // is quoted, not the switch.
    return shell_execute(L"explorer.exe", L"/select," + quote_windows_argument(file.wstring()), L"");
}

Result<void> restart_self() {
    wchar_t program[MAX_PATH + 1];
    DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH + 1);
    // A path that does not fit fills the whole buffer and returns MAX_PATH + 1, so it is refused
    // rather than used cut short.
    if (length == 0 || length > MAX_PATH) return fail(os_error_text(static_cast<int>(GetLastError())));
    fs::path self(std::wstring(program, length));
    // The original command line is copied as it stands, so the arguments keep their quoting
    // without being split and joined again.
    auto process = create_process(self, GetCommandLineW(), nullptr);
    if (!process) return Error{process.error()};
    CloseHandle(process->hThread);
    CloseHandle(process->hProcess);
    // Reached only once the new process exists; a failed start returns above and leaves this one
    // running.
    exit_process(0);
}

Result<void> run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work) {
    // The reservation flag below makes `stack_bytes` the address space set aside; without it, the
    // number would be the memory committed at the start.
    auto entry = [](void* arg) -> unsigned {
        (*static_cast<const std::function<void()>*>(arg))();
        return 0;
    };
    // _beginthreadex, not CreateThread: the C run time sets itself up for the thread.
    auto handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), entry,
                                 const_cast<std::function<void()>*>(&work), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // _beginthreadex reports through errno, not GetLastError.
    if (handle == 0) return fail(errno_text(errno));
    // The thread works on the caller's `work` by address, so returning earlier could leave it with
    // a dead object.
    WaitForSingleObject(reinterpret_cast<HANDLE>(handle), INFINITE);
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    return {};
}

}  // namespace zandori::platform
