#pragma once
// Programs and setup programs built for these tests (tests/windows/CMakeLists.txt).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

namespace windows_fixtures {

inline std::filesystem::path built(const std::string& name) {
    return std::filesystem::path(ZANDORI_WINDOWS_FIXTURES) / name;
}

// A started program runs on its own: wait (up to a minute) for the report it
// leaves, then read it. Empty when none came.
inline std::string wait_for_report(const std::filesystem::path& file) {
    for (int i = 0; i < 600 && !std::filesystem::exists(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A setup program that has just ended may still hold its folder for a moment
// under wine: removing it is tried again for up to ten seconds. The last
// error, if it never went.
inline std::error_code remove_when_released(const std::filesystem::path& folder) {
    std::error_code error;
    for (int i = 0; i < 100 && (std::filesystem::remove_all(folder, error), error); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return error;
}

}  // namespace windows_fixtures
