#pragma once
// Whole files as byte strings, for fixtures and for checking what was written.
#include <filesystem>
#include <string>

namespace test_files {

std::string read_file(const std::filesystem::path& path);
// Creates the parent folders first.
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace test_files
