#pragma once
// minisign signatures checked with libsodium: Ed25519 over the data ("Ed",
// legacy) or over its BLAKE2b-512 hash ("ED", prehashed), plus the global
// signature that binds the trusted comment to the signature.
#include <array>
#include <cstdint>
#include <string_view>

#include "base/result.hpp"

namespace zandori::update::minisign {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id;
    std::array<std::uint8_t, 32> key;
};

// `encoded` is the base64 of the whole public-key file (comment line + key line).
Result<PublicKey> decode_public_key(std::string_view encoded);

// `encoded_signature` is the base64 of the whole signature file.
Result<void> verify(const PublicKey& key, std::string_view data, std::string_view encoded_signature);

}  // namespace zandori::update::minisign
