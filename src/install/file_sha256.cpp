/*
 * Hashes a file through one buffer of 1 MiB, piece by piece, and tells a normal end from a broken
 * read afterwards.
 */
#include "install/file_sha256.hpp"

#include <fstream>
#include <span>
#include <vector>

#include "install/sha256.hpp"

namespace zandori::install {

Result<std::string> file_sha256(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read \"" + path.string() + "\"");
    Sha256 hash;
    std::vector<unsigned char> buffer(1 << 20);
    while (in) {
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
        // The last read is usually short and sets the fail bit; its bytes still count, so gcount
        // decides the length.
        hash.update(std::span<const unsigned char>(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (!in.eof()) return fail("cannot read \"" + path.string() + "\"");
    return hash.hex();
}

}  // namespace zandori::install
