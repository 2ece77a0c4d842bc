/*
 * Checks that a written manifest reads back with its values, and that reading refuses a damaged
 * one with an exact message. The tests start from one valid manifest built in memory. The refusal
 * table turns it into JSON, alters it for the row and reads it back, so the offsets and lengths in
 * the sample decide which check a row reaches. Changing those numbers means working through the
 * rows again.
 */
#include "delta/manifest.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using zandori::delta::EntryMethod;
using zandori::delta::Manifest;
using zandori::delta::ManifestBlock;
using zandori::delta::ManifestFile;
using json = nlohmann::json;

// Reading checks only the form of a digest, 64 lower-case hexadecimal digits, so repeated letters
// will do and no real content has to be hashed.
const std::string digest_a(64, 'a');
const std::string digest_b(64, 'b');
constexpr std::uint64_t mib = 1024 * 1024;

// A small deflated file, then a large one of six blocks (the last of one byte).
Manifest sample() {
    // The offsets follow the zip layout: a local header takes 30 bytes plus the name. For
    // "bin/game" the data starts at 0 + 30 + 8 = 38, and for "data/world.pak" at 2000 + 30 + 14 =
    // 2044. The small entry ends at 38 + 1200 = 1238, well before the next header at 2000.
    Manifest manifest;
    manifest.slug = "goo-arena";
    manifest.version = "1.1.0";
    manifest.package_size = 10 * mib;
    manifest.package_sha256 = digest_a;
    manifest.directories = {"saves"};
    ManifestFile small{"bin/game", 5000, true, digest_a, 0, EntryMethod::deflate, {38, 1200}, {}};
    // The data length stays 0 until the blocks are laid out. At 5 MiB + 1 the file is above the
    // 4194304 bytes from which blocks are required.
    ManifestFile large{"data/world.pak", 5 * mib + 1, false, digest_b, 2000, EntryMethod::deflate, {2044, 0}, {}};
    std::uint64_t zip_offset = large.data.offset;
    for (std::uint64_t offset = 0; offset < large.size; offset += mib) {
        // Gives whole blocks of 1 MiB until the last, where only 5 MiB + 1 - 5 MiB = 1 byte is
        // left.
        std::uint64_t length = std::min(mib, large.size - offset);
        large.blocks.push_back(ManifestBlock{offset, length, digest_b, 7, {zip_offset, 1000}});
        // Blocks must follow one another in the zip without a gap, each here taking 1000
        // compressed bytes: 2044, 3044 and so on up to 7044.
        zip_offset += 1000;
    }
    // Worked out from where the blocks ended, 8044 - 2044 = 6000, so that they cover the entry
    // exactly.
    large.data.length = zip_offset - large.data.offset;
    manifest.files = {small, large};
    return manifest;
}

// Parsed from the real writer's output, so the rows alter the member names and nesting that
// reading actually meets.
json sample_json() { return json::parse(zandori::delta::manifest_json(sample())); }

TEST(Manifest, WrittenManifestReadsBackTheSame) {
    auto read = zandori::delta::read_manifest(zandori::delta::manifest_json(sample()));
    ASSERT_TRUE(read.ok()) << read.error();
    Manifest expected = sample();
    // Asserted rather than expected, because both files are indexed below.
    ASSERT_EQ(read->files.size(), 2u);
    EXPECT_EQ(read->slug, "goo-arena");
    EXPECT_EQ(read->directories, expected.directories);
    const ManifestFile& large = read->files[1];
    EXPECT_EQ(large.path, "data/world.pak");
    EXPECT_EQ(large.size, 5 * mib + 1);
    EXPECT_FALSE(large.executable);
    EXPECT_EQ(large.method, EntryMethod::deflate);
    EXPECT_EQ(large.data.offset, 2044u);
    ASSERT_EQ(large.blocks.size(), 6u);
    EXPECT_EQ(large.blocks[5].offset, 5 * mib);
    EXPECT_EQ(large.blocks[5].length, 1u);
    // The sixth block starts after five blocks of 1000 compressed bytes, at 7044.
    EXPECT_EQ(large.blocks[5].zip.offset, 2044u + 5000);
    EXPECT_TRUE(read->files[0].executable);
}

TEST(Manifest, RefusesWhatCannotBeTrusted) {
    struct Row {
        const char* name;
        // Empty for the one row whose fault a json value cannot hold; the loop then edits the text
        // instead.
        std::function<void(json&)> change;
        std::string error;
    };
    // The explicit json& return type matters: without it the lambda would return a copy, and
    // assigning a path would leave the manifest unchanged.
    auto small_path = [](json& m) -> json& { return m["files"][0]["path"]; };
    // The numbers are measured against the sample. A zipLength of 2^64 - 1 added to offset 38
    // wraps round to 37, which would seem to lie inside the package, so the range must be checked
    // without such a sum. A header moved to 1000 falls inside the first entry, which ends at 1238.
    // Block 4 belongs at 2044 + 4000, so 4001 leaves a gap of one byte. The weak sum 0x100000000
    // is the first value that needs 33 bits.
    const Row rows[] = {
        {"unknown format", [](json& m) { m["format"] = "other"; },
         "manifest: \"format\" is not \"zandori-package-manifest\""},
        {"newer format version", [](json& m) { m["formatVersion"] = 2; },
         "manifest: formatVersion 2 is not known to this launcher"},
        {"other block size", [](json& m) { m["blockSize"] = 65536; }, "manifest: \"blockSize\" is not 1048576"},
        {"missing package", [](json& m) { m.erase("package"); }, "manifest has no \"package\""},
        {"upper-case digest", [](json& m) { m["package"]["sha256"] = std::string(64, 'A'); },
         "manifest: package \"sha256\" is not 64 lower-case hexadecimal digits"},
        {"short digest", [](json& m) { m["files"][0]["sha256"] = "abc"; },
         "manifest: file 0 (bin/game) \"sha256\" is not 64 lower-case hexadecimal digits"},
        {"negative size", [](json& m) { m["files"][0]["size"] = -1; },
         "manifest: file 0 (bin/game) \"size\" is not a whole number of at least 0"},
        {"size as text", [](json& m) { m["files"][0]["size"] = "5000"; },
         "manifest: file 0 (bin/game) \"size\" is not a whole number of at least 0"},
        {"executable as number", [](json& m) { m["files"][0]["executable"] = 1; },
         "manifest: file 0 (bin/game) \"executable\" is not true or false"},
        {"absolute path", [&](json& m) { small_path(m) = "/etc/passwd"; },
         "manifest: file 0 has an unsafe path \"/etc/passwd\""},
        {"climbing path", [&](json& m) { small_path(m) = "bin/../../x"; },
         "manifest: file 0 has an unsafe path \"bin/../../x\""},
        {"dot component", [&](json& m) { small_path(m) = "bin/./game"; },
         "manifest: file 0 has an unsafe path \"bin/./game\""},
        {"empty component", [&](json& m) { small_path(m) = "bin//game"; },
         "manifest: file 0 has an unsafe path \"bin//game\""},
        {"backslash", [&](json& m) { small_path(m) = "bin\\game"; },
         "manifest: file 0 has an unsafe path \"bin\\game\""},
        {"drive letter", [&](json& m) { small_path(m) = "C:/game"; },
         "manifest: file 0 has an unsafe path \"C:/game\""},
        {"folder name", [&](json& m) { small_path(m) = "bin/"; }, "manifest: file 0 has an unsafe path \"bin/\""},
        {"unsafe directory", [](json& m) { m["directories"] = {"../saves"}; },
         "manifest: a directory has an unsafe path"},
        {"same path twice", [&](json& m) { m["files"][1]["path"] = "bin/game"; },
         "manifest: \"bin/game\" is listed twice"},
        {"same path but for case", [&](json& m) { m["files"][1]["path"] = "BIN/Game"; },
         "manifest: \"BIN/Game\" is listed twice"},
        {"file that is also a folder", [&](json& m) { m["directories"] = {"bin/game/saves"}; },
         "manifest: \"bin/game\" is both a file and a folder"},
        {"member given twice", nullptr, "manifest: a member is given twice"},
        {"unknown method", [](json& m) { m["files"][0]["entry"]["method"] = "bzip2"; },
         "manifest: file 0 (bin/game) entry has an unknown method \"bzip2\""},
        {"entry beyond the zip", [](json& m) { m["files"][0]["entry"]["zipLength"] = 10 * mib; },
         "manifest: file 0 (bin/game) entry lies outside the package"},
        {"entry range that wraps", [](json& m) { m["files"][0]["entry"]["zipLength"] = std::uint64_t(-1); },
         "manifest: file 0 (bin/game) entry lies outside the package"},
        {"no room for the header", [](json& m) { m["files"][0]["entry"]["zipOffset"] = 20; },
         "manifest: file 0 (bin/game) entry has no room for its local header before its data"},
        {"stored entry of another length", [](json& m) { m["files"][0]["entry"]["method"] = "stored"; },
         "manifest: file 0 (bin/game) entry is stored but its zip length differs from the file's size"},
        {"overlapping entries", [](json& m) { m["files"][1]["entry"]["headerOffset"] = 1000; },
         "manifest: the entries of \"bin/game\" and \"data/world.pak\" overlap"},
        {"blocks on a small file", [](json& m) { m["files"][0]["blocks"] = json::array(); },
         "manifest: file 0 (bin/game) has blocks but is not above 4194304 bytes"},
        {"large file without blocks", [](json& m) { m["files"][1].erase("blocks"); },
         "manifest: file 1 (data/world.pak) has no \"blocks\""},
        {"a block missing", [](json& m) { m["files"][1]["blocks"].erase(5); },
         "manifest: file 1 (data/world.pak) has 5 blocks where its size needs 6"},
        {"block of the wrong length", [](json& m) { m["files"][1]["blocks"][2]["length"] = mib - 1; },
         "manifest: file 1 (data/world.pak) block 2 does not follow the one before it in the file"},
        {"weak sum above 32 bits", [](json& m) { m["files"][1]["blocks"][1]["weak"] = 0x100000000ull; },
         "manifest: file 1 (data/world.pak) block 1 \"weak\" is above 32 bits"},
        {"block at the wrong offset", [](json& m) { m["files"][1]["blocks"][3]["offset"] = 0; },
         "manifest: file 1 (data/world.pak) block 3 does not follow the one before it in the file"},
        {"gap between blocks in the zip", [](json& m) { m["files"][1]["blocks"][4]["zipOffset"] = 2044 + 4001; },
         "manifest: file 1 (data/world.pak) block 4 does not follow the one before it in the zip"},
        {"blocks short of the entry", [](json& m) { m["files"][1]["entry"]["zipLength"] = 5999; },
         "manifest: file 1 (data/world.pak) blocks do not cover its entry's data"},
        {"stored block of another length",
         [](json& m) {
             // Both members change so that the file-level check passes: a stored entry must be as
             // long as its file, 5 MiB + 1. Only then does block 0 show up, with 1000 zip bytes
             // for 1 MiB of file.
             m["files"][1]["entry"]["method"] = "stored";
             m["files"][1]["entry"]["zipLength"] = 5 * mib + 1;
         },
         "manifest: file 1 (data/world.pak) block 0 is stored but its zip length differs from its length"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string text;
        if (row.change) {
            // A new copy for each row, so no change carries over into the next.
            json manifest = sample_json();
            row.change(manifest);
            text = manifest.dump();
        } else {
            // A json object keeps one value per key, so the repeated member has to be put into the
            // text, just before the real "slug".
            text = zandori::delta::manifest_json(sample());
            text.insert(text.find("\"slug\""), "\"slug\": \"other\",\n");
        }
        auto read = zandori::delta::read_manifest(text);
        ASSERT_FALSE(read.ok());
        // The whole message is compared, so a row also fails when some other check refuses its
        // manifest first.
        EXPECT_EQ(read.error(), row.error);
    }
}

TEST(Manifest, RefusesWhatIsNotJson) {
    // The first two do not parse at all; the last two are valid JSON but not objects.
    for (const char* text : {"", "{", "[1,2]", "null"}) {
        SCOPED_TRACE(text);
        auto read = zandori::delta::read_manifest(text);
        ASSERT_FALSE(read.ok());
        // Only the start is fixed, which leaves the parser's own wording free to differ.
        EXPECT_TRUE(read.error().starts_with("manifest")) << read.error();
    }
}

}  // namespace
