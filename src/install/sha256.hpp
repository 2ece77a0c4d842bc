#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zandori::install {

// Lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256_hex(std::span<const unsigned char> bytes);

// SHA-256 taken piece by piece, as a package arrives.
class Sha256 {
public:
    Sha256();
    void update(std::span<const unsigned char> bytes);
    // Lower-case hexadecimal; the digest of what was given so far.
    std::string hex() const;

private:
    // libsodium's state, kept opaque so that its header stays in one file.
    alignas(std::uint64_t) std::array<unsigned char, 128> state_;
};

}  // namespace zandori::install
