#pragma once
// A package's manifest: where every file, and every 1 MiB block of a large
// file, lies inside the package's zip, with the SHA-256 of each. The packer
// (packer/) writes it beside the zip; the launcher reads it to update an
// installed version by fetching only what changed, with Range requests on
// the very same zip, and to check installed files against what was published.
//
// The file, `<slug>-<version>.manifest.json`, is one JSON object:
//
//   {
//     "format": "zandori-package-manifest",
//     "formatVersion": 1,
//     "slug": "goo-arena",
//     "version": "1.0.0",
//     "blockSize": 1048576,
//     "package": {"size": 123456, "sha256": "<64 hex>"},
//     "directories": ["empty/folder"],
//     "files": [
//       {
//         "path": "bin/goo-arena",          // '/'-separated, relative, sorted by bytes
//         "size": 9437184,                  // uncompressed
//         "executable": true,
//         "sha256": "<64 hex>",             // of the whole file
//         "entry": {
//           "headerOffset": 0,              // the entry's local header in the zip
//           "method": "deflate",            // or "stored"
//           "zipOffset": 62,                // first byte of the entry's data
//           "zipLength": 4096000            // bytes of data (compressed)
//         },
//         "blocks": [                       // only for files above largeFileSize
//           {"offset": 0, "length": 1048576, "sha256": "<64 hex>",
//            "weak": 2747269, "zipOffset": 62, "zipLength": 455000}
//         ]
//       }
//     ]
//   }
//
// A large file (above 4 MiB) is cut into blocks of `blockSize` bytes, the
// last one shorter. Each block's zip range decodes on its own: for a
// deflated entry it is raw Deflate ending on a full flush (the dictionary
// starts empty), for a stored entry it is the block's bytes. The blocks'
// zip ranges follow one another and cover the entry's data exactly. `weak`
// is the block's rolling sum (delta/rolling_sum.hpp), by which a block is
// looked for at any offset of an installed file before its SHA-256 is taken.
// Readers refuse a formatVersion they do not know; fields may be added
// within a version, and readers ignore fields they do not know.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zandori::delta {

inline constexpr std::string_view manifest_format = "zandori-package-manifest";
inline constexpr int manifest_format_version = 1;
inline constexpr std::uint64_t manifest_block_size = 1024 * 1024;
// Files above this size are written in blocks that decode on their own.
inline constexpr std::uint64_t large_file_size = 4 * 1024 * 1024;

enum class EntryMethod { stored, deflate };

// A byte range of the zip.
struct ZipRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t end() const { return offset + length; }
};

struct ManifestBlock {
    std::uint64_t offset = 0;  // in the file, uncompressed
    std::uint64_t length = 0;
    std::string sha256;
    std::uint32_t weak = 0;
    ZipRange zip;
};

struct ManifestFile {
    std::string path;
    std::uint64_t size = 0;
    bool executable = false;
    std::string sha256;
    std::uint64_t header_offset = 0;
    EntryMethod method = EntryMethod::stored;
    ZipRange data;
    std::vector<ManifestBlock> blocks;  // empty unless size > large_file_size
};

struct Manifest {
    std::string slug;
    std::string version;
    std::uint64_t block_size = manifest_block_size;
    std::uint64_t package_size = 0;
    std::string package_sha256;
    std::vector<std::string> directories;
    std::vector<ManifestFile> files;
};

// The manifest as its file holds it (2-space indented JSON, a final newline).
std::string manifest_json(const Manifest& manifest);

// Parses and checks a manifest: every field present with its type, sizes
// and ranges consistent and inside the zip, blocks covering their file and
// their entry, paths safe below an install folder and none twice. The error
// names the first fault found ("manifest: ...").
Result<Manifest> read_manifest(std::string_view json);

}  // namespace zandori::delta
