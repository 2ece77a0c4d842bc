/*
 * Decodes a Deflate64 stream held in memory and hands the output to a sink in large pieces. run
 * takes block after block; stored, fixed and dynamic blocks all write through put, which enforces
 * the size limit and flushes while keeping the window that back-references need. Compressed blocks
 * first turn code lengths into tables with build, then codes reads symbols with decode until the
 * end-of-block symbol. Damage and sink failures are thrown from any depth and turned into a Result
 * in inflate64, so no exception of these two kinds leaves it.
 */
#include "zip/deflate64.hpp"

#include <array>
#include <string>
#include <vector>

namespace zandori::zip {
namespace {

constexpr int max_bits = 15;
// Equals the longest distance the tables below can express; a smaller window would let put flush
// away bytes that a later copy still needs.
constexpr std::size_t window = 65536;
// Output is handed on in pieces of about this size; the last window stays
// behind for back-references.
constexpr std::size_t flush_at = (1u << 20) + window;

// Kept apart from SinkFailed so that only faults in the data get the "Deflate64 data: " prefix.
struct Damaged {
    std::string text;
};

struct SinkFailed {
    std::string text;
};

// A canonical code without a tree: count[n] is the number of codes n bits long, and symbol lists
// the symbols by code length, then by value. The sizes allow 15-bit codes and 288 symbols.
struct Huffman {
    std::array<std::uint16_t, max_bits + 1> count{};
    std::array<std::uint16_t, 288> symbol{};
};

// Indexed by length symbol minus 257; the length is the base plus the value of the extra bits. The
// last entry differs from plain Deflate, where it means exactly 258: here it is 3 plus 16 bits, so
// 3 to 65538.
constexpr std::array<std::uint16_t, 29> length_base = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
constexpr std::array<std::uint8_t, 29> length_extra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Plain Deflate stops at 30 distance symbols. The last two here add 14 bits each, reaching up to
// 49153 + 16383 = 65536.
constexpr std::array<std::uint16_t, 32> distance_base = {
    1,   2,   3,   4,   5,    7,    9,    13,   17,   25,   33,   49,    65,    97,    129,   193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::array<std::uint8_t, 32> distance_extra = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                                         7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

class Inflater {
public:
    Inflater(Bytes in, std::uint64_t limit, const Sink& sink) : in_(in), limit_(limit), sink_(sink) {}

    void run() {
        bool last = false;
        while (!last) {
            last = bits(1) == 1;
            switch (bits(2)) {
                case 0:
                    stored();
                    break;
                case 1:
                    fixed();
                    break;
                case 2:
                    dynamic();
                    break;
                default:
                    throw Damaged{"invalid block type"};
            }
        }
        // Whatever is still held, window included, goes out once the last block has ended. After
        // damage this is not reached, though earlier pieces may already be with the sink.
        flush(0);
    }

private:
    // Takes bits from the low end of each byte and keeps the rest for the next call. For need 3
    // and the byte 0xB5 it answers 5 and keeps 22 in 5 bits. need may be 0, which reads nothing
    // and answers 0.
    std::uint32_t bits(int need) {
        std::uint64_t value = bit_buffer_;
        while (bit_count_ < need) {
            if (pos_ >= in_.size()) throw Damaged{"compressed data ends early"};
            value |= std::uint64_t(in_[pos_++]) << bit_count_;
            bit_count_ += 8;
        }
        bit_buffer_ = value >> need;
        bit_count_ -= need;
        return static_cast<std::uint32_t>(value & ((std::uint64_t(1) << need) - 1));
    }

    void put(unsigned char byte) {
        // Tested before the byte is added, so output never exceeds the limit, and a long copy
        // stops at once instead of filling memory.
        if (produced_ == limit_) throw Damaged{"more data than the entry's recorded size"};
        out_.push_back(byte);
        ++produced_;
        if (out_.size() >= flush_at) flush(window);
    }

    // Hands on all but the last `keep` bytes.
    void flush(std::size_t keep) {
        if (out_.size() <= keep) return;
        std::size_t n = out_.size() - keep;
        if (auto sent = sink_(Bytes(out_.data(), n)); !sent) throw SinkFailed{sent.error()};
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(n));
    }

    void stored() {
        // A stored block starts at a byte boundary. bits loads a byte only when it needs one, so
        // fewer than 8 bits are left over and no whole byte is lost.
        bit_buffer_ = 0;
        bit_count_ = 0;
        if (in_.size() - pos_ < 4) throw Damaged{"compressed data ends early"};
        unsigned len = in_[pos_] | (in_[pos_ + 1] << 8);
        unsigned nlen = in_[pos_ + 2] | (in_[pos_ + 3] << 8);
        pos_ += 4;
        if (len != (~nlen & 0xffffu)) throw Damaged{"stored block length does not match its complement"};
        if (in_.size() - pos_ < len) throw Damaged{"compressed data ends early"};
        for (unsigned i = 0; i < len; ++i) put(in_[pos_++]);
    }

    // Grows the code bit by bit; first is the lowest code of the current length and index the
    // place of its symbol. In the fixed code the 24 codes of 7 bits start at 0, so 0000000 gives
    // symbol[0], which is 256. The 8-bit codes start at 24 * 2 = 48, so 00110000 gives symbol[24],
    // which is 0.
    int decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= max_bits; ++len) {
            code |= static_cast<int>(bits(1));
            int count = h.count[len];
            if (code - count < first) return h.symbol[index + (code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        throw Damaged{"invalid Huffman code"};
    }

    // Answers how many codes are left unused: 0 for a complete code, more for
    // an incomplete one; an over-subscribed set of lengths is damage.
    static int build(Huffman& h, const std::uint8_t* lengths, int n) {
        h.count.fill(0);
        for (int i = 0; i < n; ++i) ++h.count[lengths[i]];
        // With no codes at all the table counts as complete, and decode fails as soon as it is
        // used. This admits a block of literals without distance codes.
        if (h.count[0] == n) return 0;
        int left = 1;
        for (int len = 1; len <= max_bits; ++len) {
            // Each extra bit doubles the free codes: two codes of 1 bit leave 2 - 2 = 0, three
            // would give -1.
            left <<= 1;
            left -= h.count[len];
            if (left < 0) throw Damaged{"over-subscribed Huffman code"};
        }
        std::array<std::uint16_t, max_bits + 1> offsets{};
        // Each length's symbols start after those of the shorter lengths; filling in rising order
        // below keeps them sorted by value.
        for (int len = 1; len < max_bits; ++len) offsets[len + 1] = offsets[len] + h.count[len];
        for (int i = 0; i < n; ++i) {
            if (lengths[i] != 0) h.symbol[offsets[lengths[i]]++] = static_cast<std::uint16_t>(i);
        }
        return left;
    }

    void codes(const Huffman& lengths, const Huffman& distances) {
        for (;;) {
            int symbol = decode(lengths);
            if (symbol < 256) {
                put(static_cast<unsigned char>(symbol));
                continue;
            }
            if (symbol == 256) return;
            symbol -= 257;
            if (symbol >= 29) throw Damaged{"invalid length code"};
            std::uint32_t length = length_base[symbol] + bits(length_extra[symbol]);
            int dsym = decode(distances);
            if (dsym >= 32) throw Damaged{"invalid distance code"};
            std::uint32_t distance = distance_base[dsym] + bits(distance_extra[dsym]);
            // Passing this also keeps the index below in range, since out_ holds everything
            // produced so far or at least the last 65536 bytes.
            if (distance > produced_) throw Damaged{"distance reaches before the start of the data"};
            // Goes byte by byte because a copy may overlap its own output: distance 1 repeats the
            // last byte. The position is taken anew each time, as put may flush in between.
            for (std::uint32_t i = 0; i < length; ++i) put(out_[out_.size() - distance]);
        }
    }

    void fixed() {
        std::array<std::uint8_t, 320> lengths{};
        int i = 0;
        for (; i < 144; ++i) lengths[i] = 8;
        for (; i < 256; ++i) lengths[i] = 9;
        for (; i < 280; ++i) lengths[i] = 7;
        for (; i < 288; ++i) lengths[i] = 8;
        // All 32 distance codes get 5 bits, which makes the code complete. Symbols 286 and 287
        // have codes too, but codes refuses them as lengths.
        for (; i < 320; ++i) lengths[i] = 5;
        Huffman lencode, distcode;
        build(lencode, lengths.data(), 288);
        build(distcode, lengths.data() + 288, 32);
        codes(lencode, distcode);
    }

    void dynamic() {
        static constexpr std::array<std::uint8_t, 19> order = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
        int nlen = static_cast<int>(bits(5)) + 257;
        int ndist = static_cast<int>(bits(5)) + 1;
        int ncode = static_cast<int>(bits(4)) + 4;
        if (nlen > 288) throw Damaged{"too many length codes"};
        std::array<std::uint8_t, 320> lengths{};
        // The 3-bit lengths arrive in the sequence given by order; those not sent stay 0, meaning
        // the symbol is unused.
        for (int i = 0; i < ncode; ++i) lengths[order[i]] = static_cast<std::uint8_t>(bits(3));
        Huffman lencode, distcode;
        if (build(lencode, lengths.data(), 19) != 0) throw Damaged{"incomplete code-length code"};
        lengths.fill(0);
        // Both sets of lengths are read as one run, since a repeat may start among the
        // literal/length codes and end among the distance codes.
        for (int index = 0; index < nlen + ndist;) {
            int symbol = decode(lencode);
            if (symbol < 16) {
                lengths[index++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            std::uint8_t value = 0;
            int repeat;
            if (symbol == 16) {
                if (index == 0) throw Damaged{"repeat with no previous length"};
                value = lengths[index - 1];
                repeat = 3 + static_cast<int>(bits(2));
            } else if (symbol == 17) {
                repeat = 3 + static_cast<int>(bits(3));
            } else {
                repeat = 11 + static_cast<int>(bits(7));
            }
            if (index + repeat > nlen + ndist) throw Damaged{"too many code lengths"};
            while (repeat--) lengths[index++] = value;
        }
        if (lengths[256] == 0) throw Damaged{"no end-of-block code"};
        int left = build(lencode, lengths.data(), nlen);
        // An incomplete code is let through only when it consists of a single code; the same holds
        // for distances below.
        if (left > 0 && nlen - lencode.count[0] != 1) throw Damaged{"incomplete literal/length code"};
        left = build(distcode, lengths.data() + nlen, ndist);
        if (left > 0 && ndist - distcode.count[0] != 1) throw Damaged{"incomplete distance code"};
        codes(lencode, distcode);
    }

    Bytes in_;
    std::size_t pos_ = 0;
    std::uint64_t bit_buffer_ = 0;
    int bit_count_ = 0;
    std::uint64_t limit_;
    std::uint64_t produced_ = 0;
    std::vector<unsigned char> out_;
    const Sink& sink_;
};

}  // namespace

// Checks only that the output does not exceed limit; a stream that ends short of it succeeds here
// and is caught by the caller's size check.
Result<void> inflate64(Bytes compressed, std::uint64_t limit, const Sink& sink) {
    try {
        Inflater(compressed, limit, sink).run();
    } catch (const Damaged& damaged) {
        return fail("Deflate64 data: " + damaged.text);
    } catch (const SinkFailed& failed) {
        return fail(failed.text);
    }
    return {};
}

}  // namespace zandori::zip
