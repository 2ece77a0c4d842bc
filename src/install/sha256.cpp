#include "install/sha256.hpp"

#include <sodium.h>

#include <array>

namespace zandori::install {
namespace {

static_assert(sizeof(crypto_hash_sha256_state) <= 128 && alignof(crypto_hash_sha256_state) <= alignof(std::uint64_t));

crypto_hash_sha256_state* state_of(std::array<unsigned char, 128>& storage) {
    return reinterpret_cast<crypto_hash_sha256_state*>(storage.data());
}

std::string hex_of(std::span<const unsigned char> digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : digest) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

}  // namespace

std::string sha256_hex(std::span<const unsigned char> bytes) {
    Sha256 sum;
    sum.update(bytes);
    return sum.hex();
}

Sha256::Sha256() { crypto_hash_sha256_init(state_of(state_)); }

void Sha256::update(std::span<const unsigned char> bytes) {
    crypto_hash_sha256_update(state_of(state_), bytes.data(), bytes.size());
}

std::string Sha256::hex() const {
    auto copy = state_;
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest;
    crypto_hash_sha256_final(state_of(copy), digest.data());
    return hex_of(digest);
}

}  // namespace zandori::install
