/*
 * Computes SHA-256 with one of up to three block functions. All of them fold whole 64-byte blocks
 * into the same eight-word state, so they are interchangeable. The list of engines is built once,
 * on first use; a vector engine joins it after a processor check and a trial run, and the last in
 * the list serves as the default. Sha256 gathers input into blocks and passes them to its engine,
 * and hex pads a copy of what remains to produce the digest.
 */
#include "install/sha256.hpp"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define ZANDORI_SHA_X86 1
#endif

namespace zandori::install {
namespace {

using State = std::array<std::uint32_t, 8>;

// Aligned to 16 bytes because the vector engines fetch four constants at a time with aligned
// loads, which fault on any other address.
alignas(16) constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr State initial_state = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// n must be 1 to 31, since a shift by 32 is undefined for a 32-bit value; the callers here pass 2
// to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

std::uint32_t load_big_endian(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// One round; the callers rotate the roles of the eight words instead of moving them.
inline void round(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t& d, std::uint32_t e, std::uint32_t f,
                  std::uint32_t g, std::uint32_t& h, std::uint32_t constant_plus_word) {
    // g ^ (e & (f ^ g)) takes each bit from f where e has a 1 and from g where it has a 0, without
    // needing the inverse of e.
    std::uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + (g ^ (e & (f ^ g))) + constant_plus_word;
    d += t1;
    h = t1 + (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) | (c & (a | b)));
}

// The 64 rounds of one block, given each round's constant plus schedule word.
inline void rounds(State& state, const std::uint32_t* constant_plus_word) {
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    // Each call shifts the names by one place, so after eight the words are back under their own
    // names; the step has to be a multiple of eight.
    for (int i = 0; i < 64; i += 8) {
        round(a, b, c, d, e, f, g, h, constant_plus_word[i]);
        round(h, a, b, c, d, e, f, g, constant_plus_word[i + 1]);
        round(g, h, a, b, c, d, e, f, constant_plus_word[i + 2]);
        round(f, g, h, a, b, c, d, e, constant_plus_word[i + 3]);
        round(e, f, g, h, a, b, c, d, constant_plus_word[i + 4]);
        round(d, e, f, g, h, a, b, c, constant_plus_word[i + 5]);
        round(c, d, e, f, g, h, a, b, constant_plus_word[i + 6]);
        round(b, c, d, e, f, g, h, a, constant_plus_word[i + 7]);
    }
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
    state[4] += e, state[5] += f, state[6] += g, state[7] += h;
}

void compress_portable(State& state, const unsigned char* blocks, std::size_t count) {
    for (; count > 0; --count, blocks += 64) {
        std::uint32_t w[64];
        for (int i = 0; i < 16; ++i) w[i] = load_big_endian(blocks + 4 * i);
        for (int i = 16; i < 64; ++i) {
            std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        // Added only once all 64 words exist, since words 16 to 63 are built from earlier words
        // without their constants.
        for (int i = 0; i < 64; ++i) w[i] += round_constants[i];
        rounds(state, w);
    }
}

#ifdef ZANDORI_SHA_X86

// A two-block message and its state after both blocks: an engine is used
// only once it gives this, since a wrong digest would refuse every package
// and not every build machine has the instructions to test a path on.
bool gives_known_state(void (*compress)(State&, const unsigned char*, std::size_t)) {
    const char text[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    unsigned char message[128] = {};
    std::memcpy(message, text, 56);
    // Padding written by hand: 56 text bytes, the 0x80 mark and 8 length bytes make 65, one more
    // than a block holds, so the length goes at the end of the second block.
    message[56] = 0x80;
    message[126] = 0x01;  // 448 bits
    message[127] = 0xc0;
    State state = initial_state;
    compress(state, message, 2);
    constexpr State known = {0x248d6a61, 0xd20638b8, 0xe5c02693, 0x0c3e6039,
                             0xa33ce459, 0x64ff2167, 0xf6ecedd4, 0x19db06c1};
    return state == known;
}

bool has_sha_instructions() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    // Read before the next query, which overwrites c. The engine needs SSSE3 for its byte shuffles
    // and SSE4.1 for its blends.
    bool ssse3 = c & bit_SSSE3, sse41 = c & bit_SSE4_1;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return ssse3 && sse41 && (b & bit_SHA);
}

// The state is kept as the instructions want it: ABEF in one register, CDGH
// in the other. Each group of four rounds takes four schedule words; words
// 16-63 are made from earlier ones with the schedule instructions.
__attribute__((target("sha,sse4.1,ssse3"))) void compress_sha_instructions(State& state, const unsigned char* blocks,
                                                                           std::size_t count) {
    // Reverses the bytes within each 32-bit lane, which makes the vector load agree with
    // load_big_endian.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    // The names list the words from the highest lane down: dcba has a in its lowest lane, as it
    // lies in memory. The steps below regroup the halves into the layout the instructions take.
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

    for (; count > 0; --count, blocks += 64) {
        __m128i words[16];
        for (int i = 0; i < 4; ++i) {
            words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byte_swap);
        }
        for (int i = 0; i < 12; ++i) {
            // For i = 0 this makes words 16 to 19: words 0 to 3 plus the mixed words 1 to 4 here,
            // then words 9 to 12 from the shifted pair, and last the part that depends on words 14
            // to 17.
            __m128i partial = _mm_sha256msg1_epu32(words[i], words[i + 1]);
            partial = _mm_add_epi32(partial, _mm_alignr_epi8(words[i + 3], words[i + 2], 4));
            words[i + 4] = _mm_sha256msg2_epu32(partial, words[i + 3]);
        }
        const __m128i abef_before = abef, cdgh_before = cdgh;
        for (int i = 0; i < 16; ++i) {
            __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(&round_constants[4 * i]));
            __m128i scheduled = _mm_add_epi32(words[i], k);
            // Each instruction does two rounds with the two lowest lanes and returns the new ABEF,
            // while the old ABEF becomes the new CDGH. After the first call the two variables have
            // therefore swapped roles, and the second, fed the upper lanes, swaps them back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, scheduled);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(scheduled, 0x0E));
        }
        abef = _mm_add_epi32(abef, abef_before);
        cdgh = _mm_add_epi32(cdgh, cdgh_before);
    }

    // Undoes the regrouping, so the state leaves in the plain order a to h that the other engines
    // use.
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), _mm_alignr_epi8(dchg, feba, 8));
}

__attribute__((target("avx2"))) inline __m128i rotate_right(__m128i x, int n) {
    return _mm_or_si128(_mm_srli_epi32(x, n), _mm_slli_epi32(x, 32 - n));
}

__attribute__((target("avx2"))) inline __m128i small_sigma0(__m128i x) {
    return _mm_xor_si128(_mm_xor_si128(rotate_right(x, 7), rotate_right(x, 18)), _mm_srli_epi32(x, 3));
}

__attribute__((target("avx2"))) inline __m128i small_sigma1(__m128i x) {
    return _mm_xor_si128(_mm_xor_si128(rotate_right(x, 17), rotate_right(x, 19)), _mm_srli_epi32(x, 10));
}

// Four schedule words at a time in a vector register, made during the
// rounds that come four groups before their use, so that the vector unit
// works beside the scalar one (words t+2 and t+3 need words t and t+1,
// hence two halves). The rounds stay scalar, where BMI2's rotate without
// flags saves the copies a plain rotate needs.
__attribute__((target("avx2"))) inline __m128i next_schedule_words(__m128i (&words)[4]) {
    __m128i next = _mm_add_epi32(words[0], small_sigma0(_mm_alignr_epi8(words[1], words[0], 4)));
    next = _mm_add_epi32(next, _mm_alignr_epi8(words[3], words[2], 4));
    // For words 16 to 19, this adds the part from words 14 and 15 to the two lower lanes and zeros
    // above. Those lanes are then final, and the next line uses them to complete words 18 and 19.
    next = _mm_add_epi32(next, _mm_srli_si128(small_sigma1(words[3]), 8));
    next = _mm_add_epi32(next, _mm_slli_si128(small_sigma1(next), 8));
    words[0] = words[1], words[1] = words[2], words[2] = words[3], words[3] = next;
    return next;
}

__attribute__((target("avx2"))) inline void store_with_constants(std::uint32_t* to, __m128i words, int group) {
    __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(&round_constants[4 * group]));
    _mm_store_si128(reinterpret_cast<__m128i*>(to + 4 * group), _mm_add_epi32(words, k));
}

__attribute__((target("avx2,bmi2"))) void compress_avx2_bmi2(State& state, const unsigned char* blocks,
                                                             std::size_t count) {
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    for (; count > 0; --count, blocks += 64) {
        alignas(16) std::uint32_t kw[64];
        __m128i words[4];  // the last sixteen schedule words, oldest first
        for (int i = 0; i < 4; ++i) {
            words[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), byte_swap);
            store_with_constants(kw, words[i], i);
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int group = 0; group < 16; group += 2) {
            // Group 0 makes words 16 to 19 for group 4, and the last call, at group 10, fills
            // group 15. From group 12 on there is nothing left to prepare.
            if (group < 12) store_with_constants(kw, next_schedule_words(words), group + 4);
            round(a, b, c, d, e, f, g, h, kw[4 * group]);
            round(h, a, b, c, d, e, f, g, kw[4 * group + 1]);
            round(g, h, a, b, c, d, e, f, kw[4 * group + 2]);
            round(f, g, h, a, b, c, d, e, kw[4 * group + 3]);
            if (group < 12) store_with_constants(kw, next_schedule_words(words), group + 5);
            round(e, f, g, h, a, b, c, d, kw[4 * group + 4]);
            round(d, e, f, g, h, a, b, c, kw[4 * group + 5]);
            round(c, d, e, f, g, h, a, b, kw[4 * group + 6]);
            round(b, c, d, e, f, g, h, a, kw[4 * group + 7]);
        }
        state[0] += a, state[1] += b, state[2] += c, state[3] += d;
        state[4] += e, state[5] += f, state[6] += g, state[7] += h;
    }
}

#endif

std::vector<Sha256Engine> try_engines() {
    // Joins without any check, so the list is never empty and taking its last element is valid.
    std::vector<Sha256Engine> engines{{"portable", compress_portable}};
#ifdef ZANDORI_SHA_X86
    // The trial comes last because running it on a processor without these instructions would
    // fault.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") && gives_known_state(compress_avx2_bmi2)) {
        engines.push_back({"avx2+bmi2", compress_avx2_bmi2});
    }
    if (has_sha_instructions() && gives_known_state(compress_sha_instructions)) {
        engines.push_back({"sha instructions", compress_sha_instructions});
    }
#endif
    return engines;
}

}  // namespace

const std::vector<Sha256Engine>& usable_sha256_engines() {
    // Initialised once even when several threads arrive together.
    static const std::vector<Sha256Engine> engines = try_engines();
    return engines;
}

Sha256::Sha256() : Sha256(usable_sha256_engines().back()) {}

Sha256::Sha256(const Sha256Engine& engine) : compress_(engine.compress), state_(initial_state) {}

// Tops up a started block first, then hands whole blocks straight from the input to the engine and
// keeps the tail. After 40 bytes, an update of 100 takes 24 to fill the block, compresses 64 more
// directly and keeps 12. On return block_used_ is below 64, which hex relies on.
void Sha256::update(std::span<const unsigned char> bytes) {
    total_ += bytes.size();
    if (block_used_ > 0) {
        std::size_t taken = std::min(bytes.size(), block_.size() - block_used_);
        std::memcpy(block_.data() + block_used_, bytes.data(), taken);
        block_used_ += taken;
        bytes = bytes.subspan(taken);
        // The input is used up here; going on would reset block_used_ and lose the bytes gathered
        // so far.
        if (block_used_ < block_.size()) return;
        compress_(state_, block_.data(), 1);
        block_used_ = 0;
    }
    std::size_t whole = bytes.size() / 64;
    if (whole > 0) compress_(state_, bytes.data(), whole);
    bytes = bytes.subspan(whole * 64);
    std::memcpy(block_.data(), bytes.data(), bytes.size());
    block_used_ = bytes.size();
}

std::string Sha256::hex() const {
    // Padding: one 1 bit, zeros, then the length in bits, to a whole block.
    State state = state_;
    // Padding works on copies, so more input can follow a call to hex.
    std::array<unsigned char, 64> block = block_;
    std::size_t used = block_used_;
    block[used++] = 0x80;
    // The length needs the last 8 bytes. With 55 bytes waiting, the mark brings used to 56 and one
    // block is enough; with 56 it is 57, so this block is closed with zeros and the length goes in
    // another.
    if (used > 56) {
        std::memset(block.data() + used, 0, 64 - used);
        compress_(state, block.data(), 1);
        used = 0;
    }
    std::memset(block.data() + used, 0, 56 - used);
    std::uint64_t bits = total_ * 8;
    for (int i = 0; i < 8; ++i) block[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    compress_(state, block.data(), 1);

    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::uint32_t word : state) {
        // Highest four bits first, with leading zeros kept, so the text always has 64 characters.
        for (int shift = 28; shift >= 0; shift -= 4) hex.push_back(digits[(word >> shift) & 15]);
    }
    return hex;
}

std::string sha256_hex(std::span<const unsigned char> bytes) {
    Sha256 hash;
    hash.update(bytes);
    return hash.hex();
}

}  // namespace zandori::install
