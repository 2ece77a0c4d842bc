/*
 * Gives tests their own folders and environment through POSIX calls. `temp_directory_path` reads
 * TMPDIR, so `use_temp_dir` also moves the folders that `make_temp_dir` creates afterwards.
 */
#include <stdlib.h>

#include <stdexcept>

#include "test_env.hpp"

namespace test_env {
namespace fs = std::filesystem;

fs::path make_temp_dir(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
    // `mkdtemp` replaces the six X's in place, so `pattern` must be writable and holds the real
    // path afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
    return pattern;
}

void set(const char* name, const fs::path& value) { setenv(name, value.c_str(), 1); }

void unset(const char* name) { unsetenv(name); }

void use_temp_dir(const fs::path& dir) { set("TMPDIR", dir); }

void forget_temp_dir() { unset("TMPDIR"); }

fs::path use_roaming_data_dir(const fs::path& fresh) {
    set("XDG_DATA_HOME", fresh);
    return fresh;
}

}  // namespace test_env
