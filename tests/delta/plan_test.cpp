/*
 * Packs two versions of a small game folder, plans the update between them and assembles the new
 * version from installed files and ranges of the new zip. The table test checks what is copied,
 * what is fetched and that the result equals the new folder. The other two tests damage a fetched
 * block or an installed file and expect assembly to stop with the installed folder as it was. In
 * all of them the old manifest stands for what is installed, so it must be made before anything on
 * disk is edited.
 */
#include "delta/plan.hpp"

#include "delta/assemble.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "pack.hpp"
#include "test_env.hpp"
#include "test_files.hpp"

namespace {

namespace fs = std::filesystem;
using test_files::read_file;
using test_files::write_file;
using zandori::delta::Manifest;
constexpr std::size_t mib = 1024 * 1024;

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform.
// Different seeds stand for unrelated content that shares no blocks.
std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(generator());
    return out;
}

Manifest packed(const fs::path& folder, const fs::path& out, const std::string& version) {
    auto result = zandori::packer::pack({folder, "game", version, out});
    EXPECT_TRUE(result.ok()) << result.error();
    // Reads the manifest file back from disk, so the tests plan with what the packer really wrote.
    // The version in the file names lets two packages share one output folder.
    auto manifest = zandori::delta::read_manifest(read_file(out / ("game-" + version + ".manifest.json")));
    EXPECT_TRUE(manifest.ok());
    return *manifest;
}

std::vector<zandori::delta::InstalledFile> installed_from(const Manifest& manifest) {
    std::vector<zandori::delta::InstalledFile> files;
    // Sizes and hashes come from the manifest, not from the disk, so a later edit to an installed
    // file goes unnoticed here.
    for (const auto& file : manifest.files) files.push_back({file.path, file.size, file.sha256});
    return files;
}

// The version 1 every row starts from: small files and a large data file of
// 6 MiB + 100 bytes of random (so stored, so a block's zip length is its length).
void write_version_one(const fs::path& game) {
    write_file(game / "bin/game", random_bytes(300000, 1));
    write_file(game / "README.txt", std::string(20000, 'r'));
    write_file(game / "data/world.pak", random_bytes(6 * mib + 100, 2));
}

TEST(PlanUpdate, FetchesOnlyWhatNoInstalledFileHolds) {
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::vector<std::string> copied;  // new files taken whole from disk, by their new path
        std::size_t blocks_fetched;       // of data/world.pak, when it is not copied
        std::uint64_t fetched_at_least;   // bytes of the new zip
        std::uint64_t fetched_at_most;
    };
    const std::string pak = "data/world.pak";
    // The figures follow from 1 MiB blocks. Appending 5000 bytes grows the last block from 100 to
    // 5100 bytes, and all of it is fetched. Inserting 777 bytes spoils only block 0: new block 1
    // equals the old bytes from 1 MiB - 777 on, so it is found on disk at an offset that is no
    // multiple of the block size. A renamed file is matched by its content and listed under its
    // new path.
    const Row rows[] = {
        {"one small file changed",
         [](const fs::path& g) { write_file(g / "bin/game", random_bytes(300000, 9)); },
         {"README.txt", "data/world.pak"},
         0,
         300000,
         300000},
        {"a file renamed",
         [](const fs::path& g) { fs::rename(g / "bin/game", g / "bin/game-renamed"); },
         {"README.txt", "bin/game-renamed", "data/world.pak"},
         0,
         0,
         0},
        {"a block in the middle changed",
         [&](const fs::path& g) {
             std::string bytes = read_file(g / pak);
             // Byte 3 MiB + 5 lies in block 3, and the exclusive or is sure to change it, so
             // exactly one block differs.
             bytes[3 * mib + 5] ^= 0x55;
             write_file(g / pak, bytes);
         },
         {"README.txt", "bin/game"},
         1,
         mib,
         mib},
        {"bytes appended",
         [&](const fs::path& g) { write_file(g / pak, read_file(g / pak) + random_bytes(5000, 3)); },
         {"README.txt", "bin/game"},
         1,
         5100,
         5100},
        {"bytes inserted at the front shift every block",
         [&](const fs::path& g) { write_file(g / pak, random_bytes(777, 4) + read_file(g / pak)); },
         {"README.txt", "bin/game"},
         1,
         mib,
         mib},
        {"a file removed",
         [](const fs::path& g) { fs::remove(g / "README.txt"); },
         {"bin/game", "data/world.pak"},
         0,
         0,
         0},
        {"a file added",
         [](const fs::path& g) { write_file(g / "data/new.bin", random_bytes(1000, 5)); },
         {"README.txt", "bin/game", "data/world.pak"},
         0,
         1000,
         1000},
        {"everything changed",
         [&](const fs::path& g) {
             write_file(g / "bin/game", random_bytes(300000, 6));
             write_file(g / "README.txt", std::string(20000, 's'));
             // All 7 blocks are fetched, along with the 300000 stored bytes of bin/game. The text
             // file's compressed size is left open, which is why this row gives a range instead of
             // one figure.
             write_file(g / pak, random_bytes(6 * mib + 100, 7));
         },
         {},
         7,
         6 * mib + 300000,
         6 * mib + 400000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::path root = test_env::make_temp_dir("plan");
        write_version_one(root / "installed");
        Manifest before = packed(root / "installed", root / "out", "1");
        // The new version is edited in a copy, since the installed folder is the source for both
        // the plan and the assembly.
        fs::copy(root / "installed", root / "next", fs::copy_options::recursive);
        row.change(root / "next");
        Manifest after = packed(root / "next", root / "out", "2");

        auto plan = zandori::delta::plan_update(after, installed_from(before), root / "installed");
        ASSERT_TRUE(plan.ok()) << plan.error();
        std::vector<std::string> copied;
        std::size_t blocks_fetched = 0;
        for (const auto& file : plan->files) {
            // file.file is an index into the new manifest's files, while copy_from and disk_path
            // are relative to the installed folder.
            const auto& entry = after.files[file.file];
            if (file.copy_from) {
                copied.push_back(entry.path);
                EXPECT_EQ(read_file(root / "installed" / *file.copy_from), read_file(root / "next" / entry.path));
            }
            for (std::size_t b = 0; b < file.blocks.size(); ++b) {
                const auto& source = file.blocks[b];
                // A block without a disk path has to come from the zip. Small files have no
                // blocks, so a fetched one adds to fetch_bytes but not to this count.
                if (!source.disk_path) {
                    ++blocks_fetched;
                    continue;
                }
                // A block taken from disk is the very bytes it stands for.
                std::string disk = read_file(root / "installed" / *source.disk_path);
                std::string next = read_file(root / "next" / entry.path);
                // The length is that of the new block, while the offset on disk is the plan's own
                // and may differ from the block's place in the new file.
                EXPECT_EQ(disk.substr(source.disk_offset, entry.blocks[b].length),
                          next.substr(entry.blocks[b].offset, entry.blocks[b].length));
            }
        }
        // Sorted on both sides, because the order of files in the plan is not what is tested.
        std::sort(copied.begin(), copied.end());
        std::vector<std::string> expected = row.copied;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(copied, expected);
        EXPECT_EQ(blocks_fetched, row.blocks_fetched);
        EXPECT_GE(plan->fetch_bytes, row.fetched_at_least);
        EXPECT_LE(plan->fetch_bytes, row.fetched_at_most);
        std::uint64_t summed = 0;
        for (const auto& range : plan->fetches) {
            EXPECT_LE(range.end(), after.package_size);
            summed += range.length;
        }
        EXPECT_EQ(summed, plan->fetch_bytes);

        // Built from the plan and the fetched ranges alone, it is the new version.
        test_files::FileTree installed_before = test_files::files_below(root / "installed");
        // The spans handed out below point into this string, so it has to outlive the assembly.
        std::string zip = read_file(root / "out/game-2.zip");
        std::uint64_t served = 0;
        auto fetched = [&](const zandori::delta::ZipRange& range) -> zandori::Result<std::span<const unsigned char>> {
            // A request may be just a part of one planned range, but it must lie wholly inside it.
            // Two neighbouring ranges that cover it only together do not count.
            bool planned = std::any_of(plan->fetches.begin(), plan->fetches.end(), [&](const auto& f) {
                return range.offset >= f.offset && range.end() <= f.end();
            });
            EXPECT_TRUE(planned) << "a range the plan did not fetch: " << range.offset;
            served += range.length;
            return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(zip.data()) + range.offset,
                                                  range.length);
        };
        auto assembled = zandori::delta::assemble(after, *plan, root / "installed", root / "staging", fetched);
        ASSERT_TRUE(assembled.ok()) << assembled.error();
        EXPECT_EQ(test_files::files_below(root / "staging"), test_files::files_below(root / "next"));
        // Not an equality: assembly may use less than was planned. More would mean that bytes were
        // asked for twice.
        EXPECT_LE(served, plan->fetch_bytes);
        EXPECT_EQ(test_files::files_below(root / "installed"), installed_before);
    }
}

TEST(Assemble, AFetchedBlockThatFailsItsHashStopsTheUpdateAndLeavesTheInstalledVersion) {
    fs::path root = test_env::make_temp_dir("assemble");
    write_version_one(root / "installed");
    Manifest before = packed(root / "installed", root / "out", "1");
    fs::copy(root / "installed", root / "next", fs::copy_options::recursive);
    std::string pak = read_file(root / "next/data/world.pak");
    // Changes one byte of block 2, so the plan needs that block from the zip and the rest of the
    // file can come from disk.
    pak[2 * mib + 9] ^= 0x01;
    write_file(root / "next/data/world.pak", pak);
    Manifest after = packed(root / "next", root / "out", "2");
    auto plan = zandori::delta::plan_update(after, installed_from(before), root / "installed");
    ASSERT_TRUE(plan.ok());
    test_files::FileTree installed_before = test_files::files_below(root / "installed");

    std::string zip = read_file(root / "out/game-2.zip");
    auto damaged = [&](const zandori::delta::ZipRange& range) -> zandori::Result<std::span<const unsigned char>> {
        // The flip is made in the string the span points to, so assembly sees it. It also stays
        // there: asking for the same range again would flip the bit back.
        zip[range.offset + 100] ^= 0x40;  // a bit flipped on the way
        return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(zip.data()) + range.offset,
                                              range.length);
    };
    auto assembled = zandori::delta::assemble(after, *plan, root / "installed", root / "staging", damaged);
    ASSERT_FALSE(assembled.ok());
    // The place named is the block's offset in the new file, 2 x 1048576 = 2097152.
    EXPECT_EQ(assembled.error(), "\"data/world.pak\" at 2097152: block fails its SHA-256");
    EXPECT_EQ(test_files::files_below(root / "installed"), installed_before);
}

TEST(Assemble, AnInstalledFileChangedByTheUserIsNotPassedOffAsTheNewVersion) {
    fs::path root = test_env::make_temp_dir("assemble");
    write_version_one(root / "installed");
    Manifest before = packed(root / "installed", root / "out", "1");
    fs::copy(root / "installed", root / "next", fs::copy_options::recursive);
    // Gives the update something to fetch, while README.txt stays the same in both versions and is
    // therefore planned as a copy from disk.
    write_file(root / "next/bin/game", random_bytes(300000, 9));
    Manifest after = packed(root / "next", root / "out", "2");
    // Changed after its manifest was kept: the plan trusts the manifest.
    write_file(root / "installed/README.txt", "edited by hand");
    auto plan = zandori::delta::plan_update(after, installed_from(before), root / "installed");
    // The plan still succeeds, as the recorded hash of README.txt matches the new version. The
    // edit comes to light only when assembly checks the file it copies.
    ASSERT_TRUE(plan.ok());
    std::string zip = read_file(root / "out/game-2.zip");
    auto fetched = [&](const zandori::delta::ZipRange& range) -> zandori::Result<std::span<const unsigned char>> {
        return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(zip.data()) + range.offset,
                                              range.length);
    };
    auto assembled = zandori::delta::assemble(after, *plan, root / "installed", root / "staging", fetched);
    ASSERT_FALSE(assembled.ok());
    EXPECT_EQ(assembled.error(), "\"README.txt\" is not the file the manifest names");
    // The user's edit must survive the failed update.
    EXPECT_EQ(read_file(root / "installed/README.txt"), "edited by hand");
}

}  // namespace
