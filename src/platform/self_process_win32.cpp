#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <random>

#include "platform/platform.hpp"
#include "platform/private_temp_folder.hpp"
#include "platform/self_process.hpp"
#include "platform/win32_text.hpp"

namespace zandori::platform {
namespace fs = std::filesystem;

std::vector<std::string> own_arguments() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; argv && i < count; ++i) args.push_back(win32::utf8(argv[i]));
    LocalFree(argv);
    return args;
}

Result<fs::path> create_private_temp_dir(std::string_view prefix) {
    // The user's temporary folder is already closed to other users; a new
    // folder inherits that. Only the name has to be new.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path dir = temp_dir() / (std::string(prefix) + std::to_string(random()));
        if (CreateDirectoryW(dir.c_str(), nullptr)) return dir;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return fail(os_error_text(static_cast<int>(GetLastError())));
}

// The user's temporary folder is closed to other users already, and the
// setup file keeps its known place there.
Result<PrivateTempFolder> PrivateTempFolder::create(std::string_view) { return PrivateTempFolder(temp_dir(), false); }

// Windows runs a file by its name's extension; there is no mark to set.
Result<void> make_owner_executable(const fs::path&) { return {}; }

void exit_process(int code) {
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    // TerminateProcess on the own process does not come back.
    ExitProcess(static_cast<UINT>(code));
}

}  // namespace zandori::platform
