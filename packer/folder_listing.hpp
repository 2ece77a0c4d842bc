#pragma once
// What of a folder goes into a package, in the order it goes in.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace zandori::packer {

struct ListedFile {
    std::string path;  // '/'-separated, relative to the folder
    std::filesystem::path source;
    std::uint64_t size = 0;
    bool executable = false;
};

struct Listing {
    std::vector<ListedFile> files;         // sorted by path, byte by byte
    std::vector<std::string> directories;  // empty folders only, sorted
};

// Every regular file below `folder`, and every empty folder. A symbolic link
// to a regular file inside the folder is packed as that file's bytes; a link
// leading outside the folder, to a folder, or to nothing is refused, as are
// names the launcher could not write on every platform (a backslash, a
// colon) and two names that differ only in case.
Result<Listing> list_folder(const std::filesystem::path& folder);

}  // namespace zandori::packer
