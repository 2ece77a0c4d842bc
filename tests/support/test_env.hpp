#pragma once
// Fresh folders and environment settings for one test, on Linux and Windows.
#include <filesystem>
#include <string>
#include <string_view>

namespace test_env {

// A new, empty folder under the system's temporary folder.
std::filesystem::path make_temp_dir(std::string_view prefix);

void set(const char* name, const std::filesystem::path& value);
void unset(const char* name);

// Points the system's temporary folder at `dir` (Linux TMPDIR, Windows TMP
// and TEMP), and back to the default.
void use_temp_dir(const std::filesystem::path& dir);
void forget_temp_dir();

// The folder the launcher will take as the roaming data folder from now on,
// emptied of the launcher's own data. Linux: `fresh` itself, through
// XDG_DATA_HOME. Windows has no way to move a known folder for one process,
// so it is the user's real one; the tests then run only in a throw-away
// profile (ZANDORI_TEST_THROWAWAY_PROFILE=1, as scripts/test-windows sets it)
// and the test fails otherwise rather than touch a real user's data.
std::filesystem::path use_roaming_data_dir(const std::filesystem::path& fresh);

}  // namespace test_env
