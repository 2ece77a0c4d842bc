#include "delta/block_decode.hpp"

#include <zlib.h>

#include "install/sha256.hpp"

namespace zandori::delta {
namespace {

// A block ends on a full flush (or the stream's end, for the last one), so it
// inflates with an empty dictionary and yields exactly `length` bytes.
Result<std::vector<unsigned char>> inflate_block(std::span<const unsigned char> packed, std::uint64_t length) {
    std::vector<unsigned char> out(length);
    z_stream stream{};
    if (inflateInit2(&stream, -15) != Z_OK) return fail("block does not decode");
    stream.next_in = const_cast<unsigned char*>(packed.data());
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int status = inflate(&stream, Z_SYNC_FLUSH);
    // One byte more room tells a block that decodes longer than recorded.
    unsigned char extra = 0;
    if ((status == Z_OK || status == Z_BUF_ERROR) && stream.avail_out == 0 && stream.avail_in != 0) {
        stream.next_out = &extra;
        stream.avail_out = 1;
        status = inflate(&stream, Z_SYNC_FLUSH);
        if (stream.avail_out == 0) status = Z_DATA_ERROR;
    }
    bool whole = stream.total_out == length && stream.avail_in == 0 &&
                 (status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR);
    inflateEnd(&stream);
    if (!whole) return fail("block does not decode");
    return out;
}

Result<std::vector<unsigned char>> unpack(EntryMethod method, std::span<const unsigned char> packed,
                                          std::uint64_t length) {
    if (method == EntryMethod::deflate) return inflate_block(packed, length);
    if (packed.size() != length) return fail("block does not decode");
    return std::vector<unsigned char>(packed.begin(), packed.end());
}

}  // namespace

Result<std::vector<unsigned char>> decode_block(EntryMethod method, std::span<const unsigned char> packed,
                                                std::uint64_t length, const std::string& sha256) {
    auto bytes = unpack(method, packed, length);
    if (!bytes) return bytes;
    if (install::sha256_hex(*bytes) != sha256) return fail("block fails its SHA-256");
    return bytes;
}

}  // namespace zandori::delta
