/*
 * Rebuilds a stored name part by part into a relative path, dropping empty and "." parts, so
 * "a\.\b//c" gives a/b/c.
 */
#include "zip/entry_path.hpp"

#include <string>

namespace zandori::zip {

std::optional<EntryPath> entry_path(std::string_view name) {
    std::string unified(name);
    for (char& c : unified) {
        if (c == '\\') c = '/';
    }
    // A colon names a drive ("C:") or an alternate data stream on Windows.
    if (unified.empty() || unified.front() == '/' || unified.find(':') != std::string::npos) {
        return std::nullopt;
    }
    EntryPath result{{}, unified.back() == '/'};
    std::size_t start = 0;
    while (start <= unified.size()) {
        std::size_t end = unified.find('/', start);
        if (end == std::string::npos) end = unified.size();
        std::string_view part(unified.data() + start, end - start);
        // Whole parts are compared: "..a" passes, while "a/../b" is refused although it would stay
        // inside.
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") result.relative /= std::string(part);
        start = end + 1;
    }
    // Names made only of "." and empty parts, such as "./", leave nothing to create.
    if (result.relative.empty()) return std::nullopt;
    return result;
}

}  // namespace zandori::zip
