/*
 * Decodes raw deflate data that arrives in consecutive pieces, passing the output on through a 64
 * KiB buffer. One zlib stream lives as long as the object and carries its state from each feed to
 * the next, so pieces must come in order. Reaching the end of the stream sets a flag, which finish
 * reads to tell a complete stream from a cut one.
 */
#include "zip/deflate_codec.hpp"

#include <zlib.h>

#include <array>
#include <string>

namespace zandori::zip {

Inflater::Inflater() : stream_(std::make_unique<z_stream>()) {
    // Negative window bits: raw deflate, as zip stores it, without a zlib header.
    inflateInit2(stream_.get(), -15);
}

Inflater::~Inflater() { inflateEnd(stream_.get()); }

Result<void> Inflater::feed(Bytes compressed, const Sink& sink) {
    if (ended_) return compressed.empty() ? Result<void>() : fail("deflate data: bytes after the end of the stream");
    std::array<unsigned char, 65536> out;
    stream_->next_in = const_cast<unsigned char*>(compressed.data());
    stream_->avail_in = static_cast<uInt>(compressed.size());
    // A full output buffer may mean zlib still holds output, so the loop goes on even with no
    // input left.
    do {
        stream_->next_out = out.data();
        stream_->avail_out = static_cast<uInt>(out.size());
        int ret = inflate(stream_.get(), Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
            return fail(std::string("deflate data: ") + (stream_->msg ? stream_->msg : "damaged"));
        }
        std::size_t n = out.size() - stream_->avail_out;
        if (n > 0) {
            if (auto sent = sink(Bytes(out.data(), n)); !sent) return sent;
        }
        if (ret == Z_STREAM_END) {
            ended_ = true;
            return {};
        }
        // Nothing consumed or produced: zlib waits for input, which the next feed brings.
        if (ret == Z_BUF_ERROR && n == 0) return {};
    } while (stream_->avail_in > 0 || stream_->avail_out == 0);
    return {};
}

Result<void> Inflater::finish() const {
    if (!ended_) return fail("deflate data: compressed data ends early");
    return {};
}

}  // namespace zandori::zip
