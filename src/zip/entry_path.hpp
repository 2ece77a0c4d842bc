#pragma once
// Turns an archive entry's stored name into a path below the install folder,
// or refuses it. Backslashes count as separators, since archives made on
// Windows use them and Windows would follow them.
#include <filesystem>
#include <optional>
#include <string_view>

namespace zandori::zip {

struct EntryPath {
    std::filesystem::path relative;  // never empty, never absolute, no ".."
    bool directory;
};

// None for names that are empty, absolute, carry a drive or stream colon, or
// climb out with "..".
std::optional<EntryPath> entry_path(std::string_view name);

}  // namespace zandori::zip
