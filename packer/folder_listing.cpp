/*
 * Walks a folder and returns its files and empty subfolders in a fixed order, or an error for an
 * entry that cannot be packed. The root is made canonical first, because relative names and the
 * link check are measured against it. Each entry then passes the name, link and type checks in
 * turn. Sorting and the search for case clashes come last, over the complete lists.
 */
#include "folder_listing.hpp"

#include <algorithm>
#include <map>
#include <system_error>

namespace zandori::packer {
namespace {

namespace fs = std::filesystem;

bool executable_mode(fs::perms perms) {
    return (perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) != fs::perms::none;
}

// Whether `target` is `root` or below it; both absolute and without links.
bool inside(const fs::path& root, const fs::path& target) {
    // Compares whole path components, not characters: with root /a/b, /a/b/c is inside but /a/bc
    // is not.
    auto [root_end, _] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    return root_end == root.end();
}

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

}  // namespace

Result<Listing> list_folder(const fs::path& folder) {
    std::error_code error;
    fs::path root = fs::canonical(folder, error);
    if (error || !fs::is_directory(root)) return fail("\"" + folder.string() + "\" is not a folder");

    Listing listing;
    // With these options links to folders are not entered; they turn up as entries and are refused
    // below.
    fs::recursive_directory_iterator walk(root, fs::directory_options::none, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const fs::directory_entry& item = *walk;
        std::string path = item.path().lexically_relative(root).generic_string();
        if (path.find_first_of("\\:") != std::string::npos) {
            return fail("\"" + path + "\" has a backslash or colon in its name, which Windows cannot write");
        }

        fs::file_status status = item.symlink_status();
        fs::path source = item.path();
        if (fs::is_symlink(status)) {
            fs::path target = fs::weakly_canonical(item.path(), error);
            if (error || !inside(root, target) || !fs::exists(target)) {
                return fail("\"" + path + "\" is a link that leads outside the folder or nowhere");
            }
            if (!fs::is_regular_file(target)) return fail("\"" + path + "\" is a link to something other than a file");
            // `path` keeps the link's own name; the bytes, size and permissions come from the
            // target.
            source = target;
            status = fs::status(target);
        }
        if (fs::is_directory(status)) {
            // A folder with content needs no record, as the paths of what it holds imply it.
            if (fs::is_empty(item.path())) listing.directories.push_back(path);
            continue;
        }
        if (!fs::is_regular_file(status)) return fail("\"" + path + "\" is neither a file nor a folder");
        listing.files.push_back({path, source, fs::file_size(source), executable_mode(status.permissions())});
    }
    // A failed step also ends the loop, so this check tells a broken walk from a finished one.
    if (error) return fail("cannot list \"" + folder.string() + "\": " + error.message());
    // Directory iteration has no specified order; sorting makes the package repeatable.
    std::sort(listing.files.begin(), listing.files.end(),
              [](const ListedFile& a, const ListedFile& b) { return a.path < b.path; });
    std::sort(listing.directories.begin(), listing.directories.end());

    std::vector<std::string> names = listing.directories;
    for (const ListedFile& file : listing.files) names.push_back(file.path);
    std::sort(names.begin(), names.end());
    std::map<std::string, std::string> by_folded_name;
    for (const std::string& name : names) {
        // "Art" and "art" both fold to "art": the second emplace adds nothing and `other` points
        // at the first.
        auto [other, added] = by_folded_name.emplace(lower_ascii(name), name);
        if (!added) return fail("\"" + name + "\" and \"" + other->second + "\" differ only in case");
    }
    return listing;
}

}  // namespace zandori::packer
