#pragma once
// SHA-256 fed piece by piece, so a package can be hashed while it arrives.
// Uses the processor's SHA instructions where there are any, else its
// vector and bit-manipulation instructions where there are those.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zandori::install {

// One way of folding whole 64-byte blocks into the hash state.
struct Sha256Engine {
    const char* name;
    void (*compress)(std::array<std::uint32_t, 8>& state, const unsigned char* blocks, std::size_t count);
};

// The engines this processor can run and that gave a known digest when
// tried, slowest first: "portable" always, then "avx2+bmi2" and "sha
// instructions" where usable.
const std::vector<Sha256Engine>& usable_sha256_engines();

class Sha256 {
public:
    // With the fastest usable engine.
    Sha256();
    explicit Sha256(const Sha256Engine& engine);

    void update(std::span<const unsigned char> bytes);
    // Lower-case hexadecimal; the digest of what was given so far.
    std::string hex() const;

private:
    decltype(Sha256Engine::compress) compress_;
    std::array<std::uint32_t, 8> state_;
    std::array<unsigned char, 64> block_;
    std::size_t block_used_ = 0;
    std::uint64_t total_ = 0;
};

// Lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256_hex(std::span<const unsigned char> bytes);

}  // namespace zandori::install
