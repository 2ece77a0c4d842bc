/*
 * Checks which entry names are accepted, and how archives are opened and unpacked, using files
 * from independent tools and from make_zip. Tests on the fixture work below a temporary folder of
 * their own, made before the test and removed after it. Opening goes through one helper that
 * serves the archive from memory or from a file, and unpack joins that helper to the extraction.
 * Successful runs compare the unpacked bytes with the original content, while refusals are
 * recognised by a part of the error text.
 */
#include <gtest/gtest.h>

#include <functional>

#include "fixture_tools.hpp"
#include "test_env.hpp"
#include "zip/entry_path.hpp"
#include "zip/extract.hpp"
#include "zip_writer.hpp"

using namespace zandori;
using fixtures::ZipEntry;
namespace fs = std::filesystem;

namespace {

// Every archive is read both ways: a small package stays in memory, a large one is read from its file.
enum class Origin { memory, file };
constexpr Origin origins[] = {Origin::memory, Origin::file};

// The result also names a folder below "out", which keeps the output of the two origins apart.
const char* origin_name(Origin origin) { return origin == Origin::memory ? "from memory" : "from a file"; }

class ZipTest : public ::testing::Test {
protected:
    void SetUp() override { root_ = test_env::make_temp_dir("zandori-zip-"); }
    void TearDown() override { fs::remove_all(root_); }

    // `bytes` must outlive the archive.
    Result<zip::Archive> open(const std::string& bytes, Origin origin) {
        if (origin == Origin::memory) {
            return zip::Archive::open(zip::Bytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
        }
        // Each call writes to the same package.zip, so an archive opened from it should be let go
        // before the next is opened this way.
        fs::path file = root_ / "package.zip";
        fixtures::write_file(file, bytes);
        return zip::Archive::open_file(file);
    }

    Result<void> unpack(const std::string& bytes, const fs::path& dir, Origin origin = Origin::memory) {
        auto archive = open(bytes, origin);
        // The prefix marks a failure to open the archive; errors from the extraction are passed on
        // without it. The tables of expected errors rely on this to tell the two stages apart.
        if (!archive) return fail("open: " + archive.error());
        return zip::extract_all(*archive, dir);
    }

    fs::path root_;
};

}  // namespace

TEST(EntryPath, KeepsNamesInsideAndRefusesTheRest) {
    struct Row {
        const char* name;
        const char* input;
        const char* expected;  // nullptr: refused
        bool directory;
    };
    // Backslashes count as separators before the parts are judged, so a parent step written with
    // them is refused too. Any ".." part is refused, even in "a/../x", which would end up inside,
    // while "a..b" is an ordinary name.
    const Row rows[] = {
        {"plain file", "a.txt", "a.txt", false},
        {"nested file", "dir/sub/a.exe", "dir/sub/a.exe", false},
        {"folder", "dir/sub/", "dir/sub", true},
        {"backslashes are separators", "dir\\sub\\a.exe", "dir/sub/a.exe", false},
        {"dot parts and doubled slashes vanish", "./dir//./a", "dir/a", false},
        {"dots inside a name are fine", "a..b/..c", "a..b/..c", false},
        {"absolute", "/etc/passwd", nullptr, false},
        {"absolute with backslash", "\\Windows\\x.dll", nullptr, false},
        {"drive letter", "C:/x.exe", nullptr, false},
        {"drive-relative", "C:x.exe", nullptr, false},
        {"stream colon", "a.exe:stream", nullptr, false},
        {"parent at the start", "../x", nullptr, false},
        {"parent in the middle", "a/../../x", nullptr, false},
        {"parent even when it stays inside", "a/../x", nullptr, false},
        {"parent through backslashes", "a\\..\\..\\x", nullptr, false},
        {"empty", "", nullptr, false},
        {"only dots", "./", nullptr, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto path = zip::entry_path(row.input);
        // A refused name has no path to look at, so the directory column of such a row is not
        // checked.
        if (!row.expected) {
            EXPECT_FALSE(path.has_value());
            continue;
        }
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->relative, fs::path(row.expected));
        EXPECT_EQ(path->directory, row.directory);
    }
}

TEST_F(ZipTest, EveryMethodUnpacksToTheOriginalBytes) {
    const std::string content = fixtures::sample_content();
    const std::string name = "dir/sub/data.bin";
    struct Row {
        const char* name;
        std::uint16_t method;
        // The archive is made when its row's turn comes, not while the table is being filled.
        std::function<std::string()> make;
    };
    const Row rows[] = {
        {"stored", 0, [&] { return fixtures::python_zip(root_, name, content, "ZIP_STORED", false); }},
        {"deflate", 8, [&] { return fixtures::python_zip(root_, name, content, "ZIP_DEFLATED", false); }},
        {"deflate with data descriptors", 8, [&] { return fixtures::libarchive_zip(root_, name, content); }},
        {"deflate in ZIP64", 8, [&] { return fixtures::python_zip(root_, name, content, "ZIP_DEFLATED", true); }},
        {"bzip2", 12, [&] { return fixtures::python_zip(root_, name, content, "ZIP_BZIP2", false); }},
        {"LZMA", 14, [&] { return fixtures::python_zip(root_, name, content, "ZIP_LZMA", false); }},
        {"LZMA whose header asks for a 4 GiB dictionary", 14,
         [&] {
             // The entry needs no more than its own size; asking for more must not fail it.
             std::string bytes = fixtures::python_zip(root_, name, content, "ZIP_LZMA", false);
             // A local header has 30 fixed bytes, then the name and the extra field, whose lengths
             // are stored low byte first at offsets 26 and 28. The 16-letter name here with no
             // extra field puts the data at 30 + 16 = 46. The casts keep bytes above 127 from
             // counting as negative.
             std::size_t data = 30 + std::uint8_t(bytes[26]) + 256 * std::uint8_t(bytes[27]) + std::uint8_t(bytes[28]) +
                                256 * std::uint8_t(bytes[29]);
             // LZMA data in a zip starts with two version bytes, two bytes for the size of the
             // properties and one byte of coding settings. The dictionary size is the four bytes
             // after these, at offsets 5 to 8.
             for (int i = 0; i < 4; ++i) bytes[data + 5 + i] = '\xff';
             return bytes;
         }},
        {"Deflate64", 9, [&] { return fixtures::deflate64_zip(root_, name, content); }},
        {"Zstandard", 93,
         [&] {
             return fixtures::make_zip({{name, content, 93}});
         }},
        {"XZ", 95,
         [&] {
             return fixtures::make_zip({{name, content, 95}});
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::string bytes = row.make();
        for (Origin origin : origins) {
            SCOPED_TRACE(origin_name(origin));
            auto archive = open(bytes, origin);
            ASSERT_TRUE(archive.ok()) << archive.error();
            ASSERT_EQ(archive->entries().size(), 1u);
            // This shows that the fixture really uses the method the row is about; a tool that had
            // chosen another one would otherwise let the row pass without testing it.
            EXPECT_EQ(archive->entries()[0].method, row.method);
            // Each row and origin unpacks into a folder of its own, so a file left by an earlier
            // row cannot pass for this one's result.
            fs::path dir = root_ / "out" / origin_name(origin) / row.name;
            auto done = zip::extract_all(*archive, dir);
            ASSERT_TRUE(done.ok()) << done.error();
            // Compared inside EXPECT_TRUE, so a mismatch does not print both strings of more than
            // 130,000 bytes.
            EXPECT_TRUE(fixtures::read_file(dir / name) == content);
        }
    }
}

TEST_F(ZipTest, BadArchivesAndEntriesAreRefused) {
    const std::string content = "payload";
    std::string zstd_zip = fixtures::make_zip({{"a.bin", std::string(5000, 'z'), 93}});
    std::string damaged_deflate = fixtures::make_zip({{"a.txt", fixtures::sample_content(), 8}});
    // The offset skips the 30-byte local header and the 5 letters of "a.txt". An exclusive or with
    // a value other than zero always changes the byte.
    damaged_deflate[30 + 5 + 100] ^= 0x5a;  // inside the compressed data
    struct Row {
        const char* name;
        std::string bytes;
        const char* error;  // a part of the expected description
    };
    // Texts starting with "open: " must come from opening the archive, the others from unpacking
    // it. The symbolic link row puts a Unix file mode into the upper 16 bits of the entry's
    // attributes, where zip writers on Unix keep it. The rows with damaged data only ask that the
    // message names the entry.
    const Row rows[] = {
        {"not a zip", "MZ this is a program, not an archive", "open: Not a zip archive"},
        {"empty package", "", "open: Not a zip archive"},
        {"split archive", fixtures::make_zip({{"a.txt", content}}, 1), "open: Multi-disk zip archives not supported"},
        {"absolute name", fixtures::make_zip({{"/tmp/evil.txt", content}}), "leads outside the install directory"},
        {"drive letter", fixtures::make_zip({{"C:\\evil.txt", content}}), "leads outside the install directory"},
        {"parent folder", fixtures::make_zip({{"../evil.txt", content}}), "leads outside the install directory"},
        {"parent through backslashes", fixtures::make_zip({{"a\\..\\..\\evil.txt", content}}),
         "leads outside the install directory"},
        {"encrypted", fixtures::make_zip({{"secret.txt", content, 0, 1}}), "entry \"secret.txt\" is encrypted"},
        {"symbolic link", fixtures::make_zip({{"link", "/etc/passwd", 0, 0, 0120777u << 16, true}}),
         "entry \"link\" is a symbolic link"},
        {"unknown method", fixtures::make_zip({{"a.ppmd", content, 98}}), "unsupported compression method 98"},
        {"CRC mismatch", fixtures::make_zip({{"a.txt", content, 0, 0, 0, false, 1}}), "CRC"},
        {"zstd CRC mismatch", fixtures::make_zip({{"a.bin", content, 93, 0, 0, false, 1}}), "CRC-32 does not match"},
        {"damaged zstd data",
         [&] {
             std::string bytes = zstd_zip;
             // Offset 6 in the frame lies behind Zstandard's four-byte magic number, so the data
             // is still recognised as a frame and fails later.
             bytes[30 + 5 + 6] ^= 0x5a;  // inside the frame, after the local header and name
             return bytes;
         }(),
         "entry \"a.bin\": "},
        {"damaged deflate data", damaged_deflate, "entry \"a.txt\": "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (Origin origin : origins) {
            SCOPED_TRACE(origin_name(origin));
            fs::path dir = root_ / "out";
            // The folder is cleared before each run, so every archive meets the same empty start.
            fs::remove_all(dir);
            auto done = unpack(row.bytes, dir, origin);
            ASSERT_FALSE(done.ok());
            EXPECT_NE(done.error().find(row.error), std::string::npos) << done.error();
        }
    }
}

TEST_F(ZipTest, AMissingFileFailsWithTheReadersText) {
    auto archive = zip::Archive::open_file(root_ / "nothing.zip");
    ASSERT_FALSE(archive.ok());
    EXPECT_EQ(archive.error(), "No such file");
}

TEST_F(ZipTest, ManyFilesUnpackWithSeveralReaders) {
    // More files than writers: every reader but the first is a reopened one.
    std::vector<ZipEntry> entries;
    // Every file differs in length and letter, from 1,000 times "a" to 1,023 times "x", so content
    // written under the wrong name would be noticed.
    for (int i = 0; i < 24; ++i) {
        entries.push_back({"dir/file" + std::to_string(i) + ".txt", std::string(1000 + i, char('a' + i)), 8});
    }
    std::string bytes = fixtures::make_zip(entries);
    for (Origin origin : origins) {
        SCOPED_TRACE(origin_name(origin));
        auto archive = open(bytes, origin);
        ASSERT_TRUE(archive.ok()) << archive.error();
        // The extraction starts from a reopened reader while the first archive is still open, so a
        // reopened one must be able to serve as the source for further readers.
        auto reader = archive->reopen();
        ASSERT_TRUE(reader.ok()) << reader.error();
        fs::path dir = root_ / "out" / origin_name(origin);
        auto done = zip::extract_all(*reader, dir);
        ASSERT_TRUE(done.ok()) << done.error();
        for (const ZipEntry& entry : entries) EXPECT_EQ(fixtures::read_file(dir / entry.name), entry.content);
    }
}

TEST_F(ZipTest, OverlongNamesFailWithTheSystemsText) {
    const std::string long_name(10000, 'n');
    std::string nested;
    std::vector<ZipEntry> deep;
    // The entries are "d/", "d/d/" and so on, up to a path of 6,000 characters. Each part is one
    // letter long, so it is the whole path that passes the system's limit, whereas the other
    // archive has a single name that is too long.
    for (int i = 0; i < 3000; ++i) {
        nested += "d/";
        deep.push_back({nested, "", 0});
    }
    const std::pair<const char*, std::string> archives[] = {
        {"name of 10,000 characters", fixtures::make_zip({{long_name, "payload"}})},
        {"3,000 nested folders", fixtures::make_zip(deep)},
    };
    for (const auto& [name, bytes] : archives) {
        SCOPED_TRACE(name);
        fs::remove_all(root_ / "out");
        auto done = unpack(bytes, root_ / "out");
        ASSERT_FALSE(done.ok());
        EXPECT_NE(done.error().find("File name too long"), std::string::npos) << done.error();
    }
}

TEST_F(ZipTest, RefusedEntriesStopTheArchiveBeforeAnythingIsWritten) {
    // The good entry comes first: an extractor that checked each name only when its turn came
    // would already have written good.txt.
    auto bytes = fixtures::make_zip({{"good.txt", "fine"}, {"../evil.txt", "bad"}});
    // The target lies two levels below the root, so "../evil.txt" would land in the tools folder,
    // where the last check looks and which the cleanup removes.
    fs::path dir = root_ / "tools" / "x";
    ASSERT_FALSE(unpack(bytes, dir).ok());
    EXPECT_FALSE(fs::exists(dir / "good.txt"));
    EXPECT_FALSE(fs::exists(root_ / "tools" / "evil.txt"));
}

TEST_F(ZipTest, ALaterEntryOfTheSameNameReplacesTheEarlierOne) {
    // The last name uses a backslash and becomes the same path as the one before it. The first
    // text has 21 characters and the second 6, so a file overwritten without being shortened would
    // keep the end of the old text and fail the comparison.
    auto bytes =
        fixtures::make_zip({{"dir/", ""}, {"dir/a.txt", "first version, longer"}, {"dir\\a.txt", "second", 8}});
    fs::path dir = root_ / "out";
    auto done = unpack(bytes, dir);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(fixtures::read_file(dir / "dir" / "a.txt"), "second");
}
