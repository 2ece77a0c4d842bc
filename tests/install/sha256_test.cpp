#include <gtest/gtest.h>
#include <sodium.h>

#include <string>

#include "install/sha256.hpp"

using zandori::install::Sha256;
using zandori::install::sha256_hex;

namespace {

std::span<const unsigned char> bytes_of(const std::string& text) {
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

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

}  // namespace

TEST(Sha256, KnownVectors) {
    struct Row {
        const char* name;
        std::string input;
        const char* digest;
    };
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
    }
}

// Every length around the block and padding edges, fed whole and in pieces
// that cross block edges at every offset, against an independent implementation.
TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string data;
    for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>((i * 131 + 7) & 0xff));
    const std::size_t piece_sizes[] = {1, 3, 55, 56, 63, 64, 65, 127, 200};
    for (std::size_t length = 0; length <= data.size(); ++length) {
        auto whole = bytes_of(data).first(length);
        std::string expected = reference_hex(whole);
        SCOPED_TRACE("length " + std::to_string(length));
        EXPECT_EQ(sha256_hex(whole), expected);
        for (std::size_t piece : piece_sizes) {
            SCOPED_TRACE("pieces of " + std::to_string(piece));
            Sha256 hash;
            for (std::size_t at = 0; at < length; at += piece) {
                // Asking for the digest part way must not disturb the rest.
                if (at == piece) EXPECT_EQ(hash.hex(), reference_hex(whole.first(at)));
                hash.update(whole.subspan(at, std::min(piece, length - at)));
            }
            EXPECT_EQ(hash.hex(), expected);
        }
    }
}
