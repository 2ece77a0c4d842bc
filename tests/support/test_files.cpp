/*
 * Reads and writes whole files in binary mode, so that Windows does not translate line ends and
 * contents compare byte for byte.
 */
#include "test_files.hpp"

#include <fstream>
#include <iterator>

namespace test_files {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// With the error code the walk does not throw: a missing folder gives an empty tree, and an error
// on the way ends it with what was found so far.
FileTree files_below(const std::filesystem::path& dir) {
    FileTree tree;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().lexically_relative(dir).generic_string();
        if (it->is_directory()) {
            tree[name + "/"] = "";
        } else {
            tree[name] = read_file(it->path());
        }
    }
    return tree;
}

}  // namespace test_files
