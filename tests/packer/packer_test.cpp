/*
 * Builds one sample game folder, packs it, and holds the result up against the source bytes. The
 * fixture makes a fresh game for each test. Two tests run the packer as a separate program through
 * the shell and read its zip and manifest back, with `unzip`, `7zz` and the launcher's own code.
 * The last one calls `pack` directly, since it compares the exact error text. The checks on equal
 * output rest on seeded generators, which give the same game bytes on each run.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "delta/block_decode.hpp"
#include "delta/manifest.hpp"
#include "delta/rolling_sum.hpp"
#include "install/sha256.hpp"
#include "pack.hpp"
#include "test_env.hpp"
#include "test_files.hpp"
#include "zip/archive.hpp"
#include "zip/extract.hpp"

namespace {

namespace fs = std::filesystem;
using test_files::read_file;
using test_files::write_file;
constexpr std::size_t mib = 1024 * 1024;

// Keeps the low 8 bits of each generator value. The output sequence of `mt19937` is fixed by the
// C++ standard, so one seed stands for one byte string. Bytes this even do not shrink under
// Deflate.
std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(generator());
    return out;
}

// Text-like bytes that Deflate shrinks, different in every block.
std::string text_bytes(std::size_t size, unsigned seed) {
    static const char* words[] = {"goo ", "arena ", "level ", "spawn ", "score\n", "player ", "item=", "42 ", "\t"};
    std::mt19937 generator(seed);
    std::string out;
    while (out.size() < size) out += words[generator() % 9];
    // The loop stops at the first word that reaches or passes `size`, so the last word may stick
    // out. Cutting it here gives exactly `size` bytes, which a size such as 9 MiB + 123 needs.
    out.resize(size);
    return out;
}

// A game as a maker would ship it: a program, small text and binary files,
// an empty file and folder, a linked file, a large compressible data file
// that is not a whole number of blocks, and a large one that is not.
fs::path make_game(const fs::path& root) {
    fs::path game = root / "game";
    write_file(game / "bin/goo-arena", "#!/bin/sh\necho goo\n");
    // `add` sets the two execute bits on top of the permissions the new file already has. Without
    // it they would replace the read and write bits, and the file could not be read for packing.
    fs::permissions(game / "bin/goo-arena", fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
    write_file(game / "README.txt", text_bytes(3000, 1));
    write_file(game / "data/icons.bin", random_bytes(70000, 2));
    write_file(game / "data/levels/one.lvl", text_bytes(200000, 3));
    write_file(game / "data/world.pak", text_bytes(9 * mib + 123, 4));
    write_file(game / "data/music.ogg", random_bytes(5 * mib, 5));
    write_file(game / "empty.cfg", "");
    fs::create_directories(game / "saves");
    // The target is relative to the link's own folder, so the link still resolves inside the game
    // after the whole folder is copied elsewhere.
    fs::create_symlink("README.txt", game / "LICENSE.txt");
    return game;
}

// Gives the raw result of `std::system`, where 0 means that the shell ran the command and it
// succeeded. A tool that is not installed gives a nonzero value too, so it fails the test like a
// bad archive.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Single quotes keep spaces and other shell characters in a path literal. The path itself must not
// contain a single quote.
std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class Packer : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration, so `root` has to stay above `game`,
    // which is built inside it.
    fs::path root = test_env::make_temp_dir("packer");
    fs::path game = make_game(root);

    fs::path pack_with_program(const std::string& out) {
        fs::path dir = root / out;
        // An EXPECT, because fatal ASSERT macros work only in functions that return void. After a
        // failed run the caller goes on with the path and stops at its own checks.
        EXPECT_EQ(
            run(std::string(PACKER) + " " + quoted(game) + " --slug goo-arena --version 1.2.0 --out " + quoted(dir)),
            0);
        return dir;
    }
};

TEST_F(Packer, ZipIsOrdinaryUnpacksToItsFolderAndIsTheSameWhenPackedAgain) {
    fs::path first = pack_with_program("first");
    fs::path second = pack_with_program("second");
    fs::path zip = first / "goo-arena-1.2.0.zip";
    ASSERT_TRUE(fs::exists(zip));
    // Compares the bytes of both archives, so a packing time or an unstable file order in the
    // output would show up here.
    EXPECT_EQ(read_file(zip), read_file(second / "goo-arena-1.2.0.zip"));
    EXPECT_EQ(read_file(first / "goo-arena-1.2.0.manifest.json"), read_file(second / "goo-arena-1.2.0.manifest.json"));

    EXPECT_EQ(run("unzip -tq " + quoted(zip)), 0);
    EXPECT_EQ(run("7zz t " + quoted(zip)), 0);

    // The link is packed as the bytes it leads to.
    test_files::FileTree expected = test_files::files_below(game);
    expected["LICENSE.txt"] = expected["README.txt"];
    fs::path unzipped = root / "unzipped";
    ASSERT_EQ(run("unzip -q " + quoted(zip) + " -d " + quoted(unzipped)), 0);
    // The trees hold paths and contents, including the empty file and the `saves/` folder, but no
    // permissions. The two checks below cover those: one file that must be executable and one that
    // must not.
    EXPECT_EQ(test_files::files_below(unzipped), expected);
    EXPECT_NE(fs::status(unzipped / "bin/goo-arena").permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(fs::status(unzipped / "README.txt").permissions() & fs::perms::owner_exec, fs::perms::none);

    // And the launcher's own reader installs it the same.
    auto archive = zandori::zip::Archive::open_file(zip);
    // Fatal, because `*archive` is used below and holds a value only when opening succeeded.
    ASSERT_TRUE(archive.ok()) << archive.error();
    fs::path installed = root / "installed";
    ASSERT_TRUE(zandori::zip::extract_all(*archive, installed).ok());
    EXPECT_EQ(test_files::files_below(installed), expected);
}

// Uses the manifest as a downloader of single pieces would: it cuts the recorded byte range out of
// the zip, decodes that range alone and compares it with the game's file. An offset, length,
// digest or weak sum that does not match the archive fails with the file's path in the message.
TEST_F(Packer, EveryBlockAndSmallEntryDecodesOnItsOwnToItsRecordedDigest) {
    fs::path dir = pack_with_program("out");
    std::string zip = read_file(dir / "goo-arena-1.2.0.zip");
    std::string text = read_file(dir / "goo-arena-1.2.0.manifest.json");
    auto manifest = zandori::delta::read_manifest(text);
    ASSERT_TRUE(manifest.ok()) << manifest.error();
    EXPECT_EQ(manifest->package_size, zip.size());
    // A view, not a copy: the string passed in must outlive the span. The temporary in
    // `bytes(expected)` style calls is the span itself, while `zip` and `expected` live on in
    // their scopes.
    auto bytes = [](const std::string& s) {
        return std::span<const unsigned char>(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    };
    EXPECT_EQ(manifest->package_sha256, zandori::install::sha256_hex(bytes(zip)));
    EXPECT_EQ(manifest->directories, std::vector<std::string>{"saves"});

    std::map<std::string, zandori::delta::EntryMethod> methods;
    for (const auto& file : manifest->files) {
        SCOPED_TRACE(file.path);
        // Reading follows symbolic links, so for `LICENSE.txt` this gives the bytes of
        // `README.txt`, which is what the packed entry has to hold.
        std::string expected = read_file(game / file.path);
        methods[file.path] = file.method;
        EXPECT_EQ(file.size, expected.size());
        EXPECT_EQ(file.sha256, zandori::install::sha256_hex(bytes(expected)));
        EXPECT_EQ(file.executable, file.path == "bin/goo-arena");
        // An entry without a block list is decoded in one go from its whole data range, against
        // the file's own size and digest.
        if (file.blocks.empty()) {
            auto whole = zandori::delta::decode_block(
                file.method, bytes(zip).subspan(file.data.offset, file.data.length), file.size, file.sha256);
            EXPECT_TRUE(whole.ok()) << whole.error();
            continue;
        }
        // The pieces are joined in manifest order. The result equals the file only if the blocks
        // are listed in order, without a gap or an overlap.
        std::string rebuilt;
        for (const auto& block : file.blocks) {
            auto decoded = zandori::delta::decode_block(
                file.method, bytes(zip).subspan(block.zip.offset, block.zip.length), block.length, block.sha256);
            ASSERT_TRUE(decoded.ok()) << "block at " << block.offset << ": " << decoded.error();
            EXPECT_EQ(block.weak, zandori::delta::rolling_sum(*decoded));
            rebuilt.append(decoded->begin(), decoded->end());
        }
        EXPECT_EQ(rebuilt, expected);
    }
    using zandori::delta::EntryMethod;
    // The content decides the method here, not the size: 3000 bytes of text are deflated just like
    // 9 MiB of it, while 70000 random bytes are stored just like 5 MiB of them.
    EXPECT_EQ(methods["data/world.pak"], EntryMethod::deflate);
    EXPECT_EQ(methods["data/music.ogg"], EntryMethod::stored);
    EXPECT_EQ(methods["data/icons.bin"], EntryMethod::stored);
    EXPECT_EQ(methods["README.txt"], EntryMethod::deflate);
}

// Each row adds one forbidden thing to its own copy of the game, so the one error reported can
// come only from that addition.
TEST_F(Packer, RefusesFoldersItCannotPackSafely) {
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> add;
        std::string error;
    };
    const Row rows[] = {
        {"link leading out", [](const fs::path& g) { fs::create_symlink("../../outside.txt", g / "data/out.txt"); },
         "\"data/out.txt\" is a link that leads outside the folder or nowhere"},
        {"absolute link", [](const fs::path& g) { fs::create_symlink("/etc/hostname", g / "host"); },
         "\"host\" is a link that leads outside the folder or nowhere"},
        {"dangling link", [](const fs::path& g) { fs::create_symlink("missing.txt", g / "gone.txt"); },
         "\"gone.txt\" is a link that leads outside the folder or nowhere"},
        {"link to a folder", [](const fs::path& g) { fs::create_symlink("data", g / "more"); },
         "\"more\" is a link to something other than a file"},
        {"backslash in a name", [](const fs::path& g) { write_file(g / "a\\b.txt", "x"); },
         "\"a\\b.txt\" has a backslash or colon in its name, which Windows cannot write"},
        {"names that differ in case", [](const fs::path& g) { write_file(g / "readme.TXT", "x"); },
         "\"readme.TXT\" and \"README.txt\" differ only in case"},
    };
    write_file(root / "outside.txt", "secret");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::path folder = root / row.name / "game";
        fs::create_directories(folder);
        // `copy_symlinks` keeps `LICENSE.txt` a link in the copy. The base folder thus still holds
        // an allowed link, next to the forbidden one that some rows add.
        fs::copy(game, folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        row.add(folder);
        fs::path out = root / row.name / "out";
        auto packed = zandori::packer::pack({folder, "goo-arena", "1.2.0", out});
        ASSERT_FALSE(packed.ok());
        EXPECT_EQ(packed.error(), row.error);
        // `is_empty` throws for a path that does not exist, so this also needs `pack` to have
        // created `out` before it refused the folder.
        EXPECT_TRUE(fs::is_empty(out)) << "a refused folder leaves nothing behind";
    }
}

}  // namespace
