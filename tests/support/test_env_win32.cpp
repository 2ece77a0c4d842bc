/*
 * Gives tests their own folders and environment on Windows, where a variable has to be set in two
 * places to be seen by both system calls and the C library.
 */
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>
#include <stdlib.h>

#include <random>
#include <stdexcept>

#include "test_env.hpp"

namespace test_env {
namespace fs = std::filesystem;

fs::path make_temp_dir(std::string_view prefix) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path dir = fs::temp_directory_path() / (std::string(prefix) + std::to_string(random()));
        // False means that the name is already taken, so another number is tried. Other failures
        // throw from here.
        if (fs::create_directory(dir)) return dir;
    }
    throw std::runtime_error("no new temporary folder");
}

// Both the C library's copy of the environment and the system's, which
// GetTempPathW reads.
void set(const char* name, const fs::path& value) {
    std::wstring wide_name = fs::path(name).wstring();
    SetEnvironmentVariableW(wide_name.c_str(), value.c_str());
    _wputenv_s(wide_name.c_str(), value.c_str());
}

void unset(const char* name) {
    std::wstring wide_name = fs::path(name).wstring();
    SetEnvironmentVariableW(wide_name.c_str(), nullptr);
    // An empty value makes `_wputenv_s` remove the variable, as the null pointer does in the call
    // above.
    _wputenv_s(wide_name.c_str(), L"");
}

// Read once at start: the profile's own folder to return to.
const fs::path default_temp = fs::temp_directory_path();

void use_temp_dir(const fs::path& dir) {
    set("TMP", dir);
    set("TEMP", dir);
}

void forget_temp_dir() { use_temp_dir(default_temp); }

fs::path use_roaming_data_dir(const fs::path&) {
    const char* throwaway = std::getenv("ZANDORI_TEST_THROWAWAY_PROFILE");
    // This check has to come before the `remove_all` below, which deletes the launcher's data for
    // good.
    if (!throwaway || std::string(throwaway) != "1") {
        throw std::runtime_error(
            "set ZANDORI_TEST_THROWAWAY_PROFILE=1 only in a profile whose app data may be deleted");
    }
    PWSTR raw = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &raw))) {
        throw std::runtime_error("no roaming app data folder");
    }
    // The shell allocates `raw` and the caller must free it. The path takes its own copy first.
    fs::path roaming(raw);
    CoTaskMemFree(raw);
    fs::remove_all(roaming / "com.zandori.launcher");
    return roaming;
}

}  // namespace test_env
