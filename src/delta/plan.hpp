#pragma once
// What an update needs: for every file of the version to install, whether an
// installed file already holds it (whatever its path), which of its blocks an
// installed file holds at some offset, and which byte ranges of the new zip
// must be fetched for the rest.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "delta/manifest.hpp"

namespace zandori::delta {

// A file of the installed version as its manifest (or one hashing) says it is.
struct InstalledFile {
    std::string path;  // relative to the install folder, '/'-separated
    std::uint64_t size = 0;
    std::string sha256;
};

// Where one block of a large file comes from: an installed file at an
// offset, or (no `disk_path`) the block's own range of the new zip.
struct BlockSource {
    std::optional<std::string> disk_path;
    std::uint64_t disk_offset = 0;
};

struct FilePlan {
    std::size_t file = 0;                  // index into the new manifest's files
    std::optional<std::string> copy_from;  // an installed file with the same SHA-256
    std::vector<BlockSource> blocks;       // large files not copied whole: one per block
};

struct Plan {
    std::vector<FilePlan> files;
    std::vector<ZipRange> fetches;  // sorted, neighbours merged
    std::uint64_t fetch_bytes = 0;  // what the fetches add up to
};

// Ranges of the zip closer than this are fetched as one: a request costs
// more than a few kilobytes it did not need.
inline constexpr std::uint64_t merge_gap = 64 * 1024;

// `installed` lists the installed version's files; `install_dir` holds them,
// for the block search in large files. Fails only when a listed installed
// file cannot be read.
Result<Plan> plan_update(const Manifest& next, const std::vector<InstalledFile>& installed,
                         const std::filesystem::path& install_dir);

}  // namespace zandori::delta
