/*
 * Hashes fixed and generated bytes and compares the hex digests with known values or with
 * libsodium's, which serve as the independent reference. The direct tests feed a Sha256 whole or
 * piecewise, and repeat the whole inputs on each usable engine. The background tests hand over
 * bytes from memory or from a file that is still growing, and use reset to start over on the same
 * object. In the file case the bytes must be written and flushed before the new size is announced.
 * On x86, a last test compares the list of kept engines with the processor's features.
 */
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "install/background_sha256.hpp"
#include "install/sha256.hpp"
#include "test_env.hpp"

using zandori::install::BackgroundSha256;
using zandori::install::Sha256;
using zandori::install::sha256_hex;
using zandori::install::Sha256Engine;
using zandori::install::usable_sha256_engines;
namespace fs = std::filesystem;

namespace {

// The span only points into the string, so the string must outlive it and stay unchanged while the
// span is in use.
std::span<const unsigned char> bytes_of(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Writes libsodium's 32-byte digest as 64 lowercase digits, the high half of each byte first: 0xe3
// becomes 'e', then '3'. The comparisons are exact, so the letter case matters.
std::string reference_hex(std::span<const unsigned char> bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

// Passing the engine pins the hash to it, while a Sha256 built without one picks for itself.
std::string hex_with(const Sha256Engine& engine, std::span<const unsigned char> bytes) {
    Sha256 hash(engine);
    hash.update(bytes);
    return hash.hex();
}

}  // namespace

// Every engine this processor can run is checked, not only the one a Sha256 picks.
TEST(Sha256, KnownVectors) {
    struct Row {
        const char* name;
        std::string input;
        const char* digest;
    };
    // The third input is 56 bytes long. SHA-256 adds a marker byte and an 8-byte length, and 56 +
    // 1 + 8 = 65 no longer fits a 64-byte block, so the padding spills into a second one.
    const Row rows[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks of padding", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(sha256_hex(bytes_of(row.input)), row.digest);
        for (const Sha256Engine& engine : usable_sha256_engines()) {
            SCOPED_TRACE(engine.name);
            EXPECT_EQ(hex_with(engine, bytes_of(row.input)), row.digest);
        }
    }
}

// Every length around the block and padding edges, fed whole and in pieces
// that cross block edges at every offset, against an independent implementation.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string data;
    // The values start 7, 138, 13. As 131 is odd, 256 neighbouring bytes are all different, so a
    // byte dropped, doubled or moved within a block changes the digest.
    for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>((i * 131 + 7) & 0xff));
    // 55 bytes are the most that still fit one block with their padding, and 56 the first that do
    // not; 63, 64 and 65 lie around the block size itself.
    const std::size_t piece_sizes[] = {1, 3, 55, 56, 63, 64, 65, 127, 200};
    // Length 0 counts too: the piece loop then never runs, and a hash that was never updated must
    // give the digest of empty input.
    for (std::size_t length = 0; length <= data.size(); ++length) {
        auto whole = bytes_of(data).first(length);
        std::string expected = reference_hex(whole);
        SCOPED_TRACE("length " + std::to_string(length));
        EXPECT_EQ(sha256_hex(whole), expected);
        for (const Sha256Engine& engine : usable_sha256_engines()) {
            SCOPED_TRACE(engine.name);
            EXPECT_EQ(hex_with(engine, whole), expected);
        }
        for (std::size_t piece : piece_sizes) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            Sha256 hash;
            for (std::size_t at = 0; at < length; at += piece) {
                // Asking for the digest part way must not disturb the rest.
                if (at == piece) EXPECT_EQ(hash.hex(), reference_hex(whole.first(at)));
                // The last piece may be short: 300 bytes in pieces of 127 go in as 127, 127 and
                // 46.
                hash.update(whole.subspan(at, std::min(piece, length - at)));
            }
            EXPECT_EQ(hash.hex(), expected);
        }
    }
}

// The hash thread trails the caller by up to every chunk, or by a whole
// file: a start-over must drop what still waits, and a digest must wait for
// all of it.
TEST(BackgroundSha256, GivesTheDigestOfTheBytesSinceTheLastStartOver) {
    // The run sizes below are built from the class's own constants, so they stay just past a chunk
    // edge, or past what all chunks hold, if those constants change.
    constexpr std::size_t chunk = BackgroundSha256::chunk_bytes;
    constexpr std::size_t all_chunks = chunk * BackgroundSha256::chunk_count;
    constexpr std::size_t in_memory = SIZE_MAX;
    // The bytes given between two start-overs. The switch to the file falls on a piece boundary:
    // with file_from 10 and pieces of 65536, the first piece still goes through memory and the
    // file takes over at 65536.
    struct Run {
        std::size_t bytes;
        std::size_t piece;
        bool ask_digest;                    // before the next run starts over
        std::size_t file_from = in_memory;  // bytes from here on are written to a file and read back
    };
    struct Row {
        const char* name;
        std::vector<Run> runs;
    };
    const Row rows[] = {
        {"under one chunk", {{1000, 7, true}}},
        {"across chunk edges", {{3 * chunk + 1, 65536 + 3, true}}},
        {"more than every chunk holds", {{3 * all_chunks + 5, 65536, true}}},
        {"start over while the chunks wait", {{2 * all_chunks, 65536, false}, {chunk + 17, 4096, true}}},
        {"start over part way into a chunk", {{100, 100, false}, {200, 50, true}}},
        {"start over after a digest, then nothing", {{chunk, chunk, true}, {0, 1, true}}},
        {"a file from its first byte", {{2 * all_chunks + 9, 65536, true, 0}}},
        {"a file after bytes in memory", {{3 * chunk + 5, 65536, true, chunk + 3}}},
        {"start over while the file is read back", {{4 * all_chunks, 65536, false, 0}, {chunk + 1, 4096, true, 0}}},
        {"start over from a file to memory", {{all_chunks, 65536, false, 10}, {3000, 100, true}}},
    };
    const fs::path folder = test_env::make_temp_dir("zandori sha256-");
    const fs::path file = folder / "package.part";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // One object serves all runs of a row, so anything left over from an earlier run would
        // show in a later digest.
        BackgroundSha256 hash;
        for (std::size_t r = 0; r < row.runs.size(); ++r) {
            const Run& run = row.runs[r];
            // Starting over comes before the old file is removed and its path used again, because
            // a run that did not ask for its digest may still have bytes waiting to be read from
            // it.
            if (r > 0) hash.reset();
            fs::remove(file);
            std::vector<unsigned char> data(run.bytes);
            for (std::size_t i = 0; i < data.size(); ++i) {
                // The run number shifts the values, so stale bytes from the run before do not pass
                // for new ones. The shifted index adds one every 4096 bytes, which keeps the
                // pattern from merely repeating every 256.
                data[i] = static_cast<unsigned char>(i * 131 + r * 29 + (i >> 12));
            }
            std::ofstream out;
            for (std::size_t at = 0; at < data.size(); at += run.piece) {
                auto piece = std::span(data).subspan(at, std::min(run.piece, data.size() - at));
                // With file_from left at SIZE_MAX this holds for every piece, and no file is
                // opened.
                if (at < run.file_from) {
                    hash.update(piece);
                    continue;
                }
                if (!out.is_open()) {
                    // As a download spills: what came before is written too, and read back from `at`.
                    out.open(file, std::ios::binary);
                    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(at));
                    hash.follow_file(file, at);
                }
                out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
                // The file is read back by its path, not through this stream, so the bytes must
                // leave the stream's buffer before the next line announces them.
                out.flush();
                // The argument is the file's whole length so far, not the growth: a second piece
                // of 65536 bytes announces 131072.
                hash.file_grew(at + piece.size());
            }
            if (run.ask_digest) {
                auto digest = hash.hex();
                ASSERT_TRUE(digest.ok()) << digest.error();
                EXPECT_EQ(*digest, reference_hex(data)) << "run " << r;
            }
        }
        hash.reset();
    }
    fs::remove_all(folder);
}

TEST(BackgroundSha256, AFileThatHoldsLessThanSaidFails) {
    const fs::path folder = test_env::make_temp_dir("zandori sha256-");
    const fs::path file = folder / "package.part";
    // The temporary stream closes at the end of this statement, so the twelve bytes are in the
    // file before it is followed.
    std::ofstream(file, std::ios::binary) << "twelve bytes";
    BackgroundSha256 hash;
    hash.follow_file(file, 0);
    // Announces one byte more than the file holds, so reading back has to come up short and hex
    // must return an error instead of a digest of twelve bytes.
    hash.file_grew(13);
    auto digest = hash.hex();
    // Cleaning up comes before the assertions, since a failed ASSERT leaves the test at once. The
    // digest result is a local value and can still be examined afterwards.
    hash.reset();
    fs::remove_all(folder);
    ASSERT_FALSE(digest.ok());
    EXPECT_EQ(digest.error(), "could not read the downloaded package " + file.string() + " back");
}

#if defined(__x86_64__) || defined(__i386__)
// An engine whose self-check fails is dropped without a word: that must not
// hide a broken engine on a processor that has its instructions. What the
// processor has is asked here through the compiler's own feature test, not
// through the engines' detection.
TEST(Sha256, EveryEngineTheProcessorCanRunIsKept) {
    __builtin_cpu_init();
    struct Row {
        const char* engine;
        bool processor_runs_it;
    };
    const Row rows[] = {
        {"portable", true},
        {"avx2+bmi2", __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")},
        {"sha instructions", __builtin_cpu_supports("sha") && __builtin_cpu_supports("ssse3") &&
                                 __builtin_cpu_supports("sse4.1")},
    };
    std::vector<std::string> kept;
    for (const Sha256Engine& engine : usable_sha256_engines()) kept.emplace_back(engine.name);
    EXPECT_EQ(kept.front(), "portable");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.engine);
        // Counting, rather than searching, also catches an engine that is listed twice.
        EXPECT_EQ(std::count(kept.begin(), kept.end(), row.engine), row.processor_runs_it ? 1 : 0);
    }
    // Catches a kept engine that has no row above. On a processor with AVX2 and BMI2 but no SHA
    // instructions, exactly two may be kept.
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(std::count_if(std::begin(rows), std::end(rows),
                                                                   [](const Row& row) { return row.processor_runs_it; })));
}
#endif
