#pragma once
// SHA-256 fed piece by piece, so a package can be hashed while it arrives.
// Uses the processor's SHA instructions where there are any.
#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace zandori::install {

class Sha256 {
public:
    Sha256();

    void update(std::span<const unsigned char> bytes);
    // Lower-case hexadecimal; the digest of what was given so far.
    std::string hex() const;

private:
    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> block_;
    std::size_t block_used_ = 0;
    std::uint64_t total_ = 0;
};

// Lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256_hex(std::span<const unsigned char> bytes);

}  // namespace zandori::install
