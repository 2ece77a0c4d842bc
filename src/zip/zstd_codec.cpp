/*
 * Decodes a whole Zstandard entry held in memory, sending the output to the sink in pieces of up
 * to 64 KiB. The running total is checked before each piece is sent, so the sink never receives
 * more than the limit.
 */
#include "zip/zstd_codec.hpp"

#include <zstd.h>

#include <array>
#include <memory>
#include <string>

namespace zandori::zip {

Result<void> decode_zstd(Bytes raw, std::uint64_t limit, const Sink& sink) {
    std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> context(ZSTD_createDCtx(), ZSTD_freeDCtx);
    if (!context) return fail("Zstandard data: out of memory");
    std::array<unsigned char, 65536> out;
    ZSTD_inBuffer input{raw.data(), raw.size(), 0};
    std::uint64_t produced = 0;
    std::size_t pending = 1;  // nonzero until a frame has ended with all its output flushed
    if (raw.empty()) return fail("Zstandard data: compressed data ends early");
    // Input left after a finished frame starts another frame; a nonzero result with all input used
    // may mean output still waits inside the decoder.
    while (input.pos < input.size || pending != 0) {
        ZSTD_outBuffer output{out.data(), out.size(), 0};
        std::size_t before = input.pos;
        pending = ZSTD_decompressStream(context.get(), &output, &input);
        if (ZSTD_isError(pending)) return fail(std::string("Zstandard data: ") + ZSTD_getErrorName(pending));
        produced += output.pos;
        if (produced > limit) return fail("Zstandard data: more data than the entry's recorded size");
        if (output.pos > 0) {
            // No input taken and no output made in the middle of a frame: another round would
            // change nothing, so the loop would never end.
            if (auto sent = sink(Bytes(out.data(), output.pos)); !sent) return sent;
        } else if (input.pos == before && pending != 0) {
            return fail("Zstandard data: compressed data ends early");
        }
    }
    return {};
}

}  // namespace zandori::zip
