/*
 * Decides for each new file whether it can be copied from disk, rebuilt from pieces found on disk,
 * or must be fetched. plan_update first looks for an installed file with the same digest. Failing
 * that, it has find_blocks search the installed file at the same path for a large file's blocks.
 * Whatever has no source on disk becomes a zip range, and merged joins those ranges once every
 * file has been seen.
 */
#include "delta/plan.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <unordered_map>

#include "delta/rolling_sum.hpp"
#include "install/sha256.hpp"

namespace zandori::delta {
namespace {

namespace fs = std::filesystem;

std::string sha256_of(std::span<const unsigned char> bytes) { return install::sha256_hex(bytes); }

// Looks for the file's blocks at every offset of one installed file: the
// rolling sum slides a byte at a time, and only a window whose sum is that
// of a wanted block is hashed. A match moves the window past it.
Result<void> find_blocks(const ManifestFile& file, const fs::path& disk, const std::string& disk_path,
                         std::vector<BlockSource>& sources) {
    // Maps a weak sum to block indexes. Several blocks may share a sum, either by collision or
    // because their bytes are equal, and one matching window then serves every equal block.
    std::unordered_multimap<std::uint32_t, std::size_t> wanted;
    for (std::size_t i = 0; i < file.blocks.size(); ++i) {
        if (!sources[i].disk_path) wanted.emplace(file.blocks[i].weak, i);
    }
    std::ifstream in(disk, std::ios::binary);
    if (!in) return fail("cannot read the installed \"" + disk_path + "\"");
    std::uint64_t disk_size = fs::file_size(disk);

    // Blocks of full length are sought at any offset; the last, shorter one
    // where it could have stayed: at the installed file's end.
    const std::uint64_t length = file.blocks.front().length;
    std::vector<unsigned char> buffer;
    std::uint64_t buffer_start = 0;
    // Callers must keep from + count within disk_size, since the read is cut at the end of the
    // file and a window past it would leave the buffer. A false return means the file gave fewer
    // bytes than its size promised.
    auto fill = [&](std::uint64_t from, std::uint64_t count) -> bool {
        // Keeps [from, from + count) in the buffer, reading ahead in large steps.
        if (from >= buffer_start && from + count <= buffer_start + buffer.size()) return true;
        // With 1 MiB blocks a refill reads up to 8 MiB, so a sliding window goes back to the disk
        // about once every 7 MiB.
        std::uint64_t read_count =
            std::min<std::uint64_t>(std::max<std::uint64_t>(count, 8 * length), disk_size - from);
        buffer.resize(read_count);
        in.clear();
        in.seekg(static_cast<std::streamoff>(from));
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(read_count));
        buffer_start = from;
        return static_cast<std::uint64_t>(in.gcount()) == read_count;
    };
    // Valid only for bytes the latest fill covered, and only until the next fill, which may
    // overwrite the buffer.
    auto window = [&](std::uint64_t at, std::uint64_t count) {
        return std::span<const unsigned char>(buffer.data() + (at - buffer_start), count);
    };
    auto take = [&](std::uint64_t at, std::uint64_t count) -> bool {
        auto [first, last] = wanted.equal_range(rolling_sum(window(at, count)));
        if (first == last) return false;
        std::string digest = sha256_of(window(at, count));
        bool found = false;
        for (auto it = first; it != last;) {
            const ManifestBlock& block = file.blocks[it->second];
            // The length test matters because a shorter last block sits in the same map and could
            // share its weak sum with a full window.
            if (block.length == count && block.sha256 == digest) {
                sources[it->second] = {disk_path, at};
                it = wanted.erase(it);
                found = true;
            } else {
                ++it;
            }
        }
        return found;
    };

    if (disk_size >= length && !wanted.empty()) {
        std::uint64_t at = 0;
        if (!fill(at, length)) return fail("cannot read the installed \"" + disk_path + "\"");
        RollingSum sum(window(at, length));
        // At the top of each pass the buffer holds [at, at + length) and sum is the sum of exactly
        // those bytes.
        while (!wanted.empty()) {
            auto matches = wanted.equal_range(sum.value());
            bool taken = matches.first != matches.second && take(at, length);
            std::uint64_t next = taken ? at + length : at + 1;
            // The last window tried ends at the end of the file: with 10 bytes and length 4, at =
            // 6 is still tested and next = 7 stops the loop.
            if (next + length > disk_size) break;
            // Rolling needs the byte that leaves as well as the one that enters, so a slide asks
            // for one byte more, starting at the old position. With length 4, going from 5 to 6
            // needs bytes 5 to 9.
            if (!fill(next - (taken ? 0 : 1), length + (taken ? 0 : 1)))
                return fail("cannot read the installed \"" + disk_path + "\"");
            if (taken) {
                // No byte of the matched window is left in the new one, so the sum starts afresh.
                sum = RollingSum(window(next, length));
            } else {
                sum.roll(window(at, 1)[0], window(next + length - 1, 1)[0]);
            }
            at = next;
        }
    }
    const ManifestBlock& last = file.blocks.back();
    if (!sources.back().disk_path && last.length < length && disk_size >= last.length) {
        std::uint64_t tail = disk_size - last.length;
        if (!fill(tail, last.length)) return fail("cannot read the installed \"" + disk_path + "\"");
        take(tail, last.length);
    }
    return {};
}

// Two ranges join when the gap between them is at most merge_gap. [0, 100) and [50000, 50100)
// become one range of 50100 bytes, while one starting at 200000 stays apart, being beyond 50100 +
// 65536.
std::vector<ZipRange> merged(std::vector<ZipRange> ranges) {
    std::sort(ranges.begin(), ranges.end(), [](const ZipRange& a, const ZipRange& b) { return a.offset < b.offset; });
    std::vector<ZipRange> out;
    for (const ZipRange& range : ranges) {
        // An empty entry needs no request.
        if (range.length == 0) continue;
        if (!out.empty() && range.offset <= out.back().end() + merge_gap) {
            // Taking the larger end keeps a range that lies inside its predecessor from shortening
            // it.
            out.back().length = std::max(out.back().end(), range.end()) - out.back().offset;
        } else {
            out.push_back(range);
        }
    }
    return out;
}

}  // namespace

Result<Plan> plan_update(const Manifest& next, const std::vector<InstalledFile>& installed,
                         const fs::path& install_dir) {
    // Both maps point into `installed`. When a digest occurs twice the first file is kept, as
    // either holds the same content.
    std::map<std::string, const InstalledFile*> by_digest;
    std::map<std::string, const InstalledFile*> by_path;
    for (const InstalledFile& file : installed) {
        by_digest.emplace(file.sha256, &file);
        by_path.emplace(file.path, &file);
    }
    Plan plan;
    std::vector<ZipRange> wanted;
    for (std::size_t i = 0; i < next.files.size(); ++i) {
        const ManifestFile& file = next.files[i];
        FilePlan file_plan{i, {}, {}};
        if (auto same = by_digest.find(file.sha256); same != by_digest.end() && same->second->size == file.size) {
            file_plan.copy_from = same->second->path;
        } else if (!file.blocks.empty()) {
            // One source per block, all without a disk path at first. find_blocks indexes this
            // list by block number and needs at least one block, which the branch guarantees.
            file_plan.blocks.resize(file.blocks.size());
            // With no installed file at this path, every block keeps its empty source and is
            // fetched.
            if (auto old = by_path.find(file.path); old != by_path.end()) {
                auto found =
                    find_blocks(file, install_dir / fs::path(old->second->path), old->second->path, file_plan.blocks);
                if (!found) return Error{found.error()};
            }
            for (std::size_t b = 0; b < file.blocks.size(); ++b) {
                if (!file_plan.blocks[b].disk_path) wanted.push_back(file.blocks[b].zip);
            }
        } else {
            // A file without blocks can't be rebuilt in part, so its whole entry is fetched.
            wanted.push_back(file.data);
        }
        plan.files.push_back(std::move(file_plan));
    }
    plan.fetches = merged(std::move(wanted));
    // Counted after merging, so the total includes the gap bytes that are fetched but not needed.
    for (const ZipRange& range : plan.fetches) plan.fetch_bytes += range.length;
    return plan;
}

}  // namespace zandori::delta
