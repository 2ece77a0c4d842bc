#pragma once
// Whole files as byte strings, for fixtures and for checking what was written.
#include <filesystem>
#include <map>
#include <string>

namespace test_files {

std::string read_file(const std::filesystem::path& path);
// Creates the parent folders first.
void write_file(const std::filesystem::path& path, const std::string& bytes);

// Everything below a folder, by path relative to it with "/" separators:
// files with their content, folders with a trailing "/" and no content.
using FileTree = std::map<std::string, std::string>;
FileTree files_below(const std::filesystem::path& dir);

}  // namespace test_files
