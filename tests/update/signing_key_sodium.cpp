// The Windows test programs cannot run the minisign tool, so the key pair and
// signatures are made here with libsodium in minisign's own formats: the
// verifier is then checked against this writer instead of the real peer,
// which the Linux tests do.
#include <sodium.h>

#include <array>
#include <cstdio>

#include "signing_key.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t key_id_bytes = 8;

std::string bytes_of(const unsigned char* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::string key_id_hex(const std::string& key_id) {
    std::string hex;
    // minisign prints the id as a little-endian 64-bit number.
    for (auto it = key_id.rbegin(); it != key_id.rend(); ++it) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned char>(*it));
        hex += digits;
    }
    return hex;
}

std::string ed25519(const std::string& secret, const std::string& message) {
    std::array<unsigned char, crypto_sign_BYTES> signature;
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), reinterpret_cast<const unsigned char*>(secret.data()));
    return bytes_of(signature.data(), signature.size());
}

}  // namespace

// The secret file holds the key id and libsodium's 64-byte secret key.
SigningKey::SigningKey(const fs::path& dir) : dir_(dir), public_(dir / "key.pub"), secret_(dir / "key.sec") {
    if (sodium_init() < 0) throw std::runtime_error("libsodium did not start");
    fs::create_directories(dir);
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk;
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk;
    crypto_sign_keypair(pk.data(), sk.data());
    std::array<unsigned char, key_id_bytes> id;
    randombytes_buf(id.data(), id.size());
    const std::string key_id = bytes_of(id.data(), id.size());
    write_file(public_, "untrusted comment: minisign public key " + key_id_hex(key_id) + "\n" +
                            base64("Ed" + key_id + bytes_of(pk.data(), pk.size())) + "\n");
    write_file(secret_, key_id + bytes_of(sk.data(), sk.size()));
}

std::string SigningKey::pubkey() const { return base64(read_file(public_)); }

std::string SigningKey::sign(const std::string& data, bool legacy) const {
    const std::string stored = read_file(secret_);
    const std::string key_id = stored.substr(0, key_id_bytes), secret = stored.substr(key_id_bytes);
    std::string signed_bytes = data;
    if (!legacy) {
        std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
        crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                           nullptr, 0);
        signed_bytes = bytes_of(hash.data(), hash.size());
    }
    const std::string signature = ed25519(secret, signed_bytes);
    const std::string trusted = "release";
    return base64("untrusted comment: signature from minisign secret key\n" +
                  base64((legacy ? "Ed" : "ED") + key_id + signature) + "\n" + "trusted comment: " + trusted + "\n" +
                  base64(ed25519(secret, signature + trusted)) + "\n");
}
