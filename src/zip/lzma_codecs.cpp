#include "zip/lzma_codecs.hpp"

#include <lzma.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace zandori::zip {
namespace {

constexpr std::size_t piece = 65536;
// What a decoder may allocate: the dictionaries of real archives (up to
// 64 MiB for the strongest presets) fit; a crafted header asking for
// gigabytes does not.
constexpr std::uint64_t memory_limit = std::uint64_t(256) << 20;
constexpr std::uint32_t smallest_dictionary = 4096;

std::string lzma_text(lzma_ret ret) {
    switch (ret) {
        case LZMA_MEM_ERROR:
            return "out of memory";
        case LZMA_MEMLIMIT_ERROR:
            return "memory limit reached";
        case LZMA_FORMAT_ERROR:
            return "not in the expected format";
        case LZMA_OPTIONS_ERROR:
            return "unsupported options";
        case LZMA_DATA_ERROR:
            return "damaged data";
        case LZMA_BUF_ERROR:
            return "compressed data ends early";
        default:
            return "decoder error " + std::to_string(static_cast<int>(ret));
    }
}

// Runs an initialised decoder over `input` to its end.
Result<void> drain(lzma_stream& stream, Bytes input, std::uint64_t limit, const Sink& sink, const std::string& method) {
    std::array<unsigned char, piece> out;
    std::uint64_t produced = 0;
    stream.next_in = input.data();
    stream.avail_in = input.size();
    for (;;) {
        stream.next_out = out.data();
        stream.avail_out = out.size();
        lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
        std::size_t n = out.size() - stream.avail_out;
        produced += n;
        if (produced > limit) return fail(method + " data: more data than the entry's recorded size");
        if (n > 0) {
            if (auto sent = sink(Bytes(out.data(), n)); !sent) return sent;
        }
        if (ret == LZMA_STREAM_END) return {};
        if (ret != LZMA_OK) return fail(method + " data: " + lzma_text(ret));
    }
}

class Stream {
public:
    Stream() = default;
    ~Stream() { lzma_end(&stream_); }
    lzma_stream& get() { return stream_; }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
};

}  // namespace

Result<void> decode_lzma(Bytes raw, std::uint64_t size, const Sink& sink) {
    if (raw.size() < 9 || raw[2] != 5 || raw[3] != 0) return fail("LZMA data: invalid header");
    // The zip header carries the properties but not the size; the .lzma
    // ("alone") header carries both, and its decoder stops at the size or at
    // an end marker, whichever the encoder wrote.
    std::vector<unsigned char> alone(raw.begin() + 4, raw.begin() + 9);
    // Nothing can refer back further than the entry's own size, so a larger
    // dictionary is never needed and is not allocated.
    std::uint32_t dictionary = alone[1] | (alone[2] << 8) | (alone[3] << 16) | (std::uint32_t(alone[4]) << 24);
    if (dictionary > size) dictionary = static_cast<std::uint32_t>(std::max<std::uint64_t>(size, smallest_dictionary));
    for (int i = 0; i < 4; ++i) alone[1 + i] = static_cast<unsigned char>(dictionary >> (8 * i));
    for (int i = 0; i < 8; ++i) alone.push_back(static_cast<unsigned char>(size >> (8 * i)));
    alone.insert(alone.end(), raw.begin() + 9, raw.end());

    Stream stream;
    if (lzma_ret ret = lzma_alone_decoder(&stream.get(), memory_limit); ret != LZMA_OK) {
        return fail("LZMA data: " + lzma_text(ret));
    }
    return drain(stream.get(), alone, size, sink, "LZMA");
}

Result<void> decode_xz(Bytes raw, std::uint64_t limit, const Sink& sink) {
    Stream stream;
    if (lzma_ret ret = lzma_stream_decoder(&stream.get(), memory_limit, 0); ret != LZMA_OK) {
        return fail("XZ data: " + lzma_text(ret));
    }
    return drain(stream.get(), raw, limit, sink, "XZ");
}

}  // namespace zandori::zip
