/*
 * Builds zip archives in memory, field by field. For each entry `make_zip` compresses the content,
 * appends a local header and the data to one string and a central header to another, then joins
 * both and adds the end record. Sizes and offsets are written as 32 bits and are not meant for
 * Zip64 archives.
 */
#include "zip_writer.hpp"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <stdexcept>

namespace fixtures {
namespace {

// Zip fields are little-endian, low byte first: 0x1234 becomes the bytes 34 12. Bits above the
// lower 16 are dropped.
void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

std::string compress(const ZipEntry& entry) {
    switch (entry.method) {
        case 0:
            return entry.content;
        case 8:
            return deflate_raw(entry.content);
        case 93:
            return zstd_compress(entry.content);
        case 95:
            return xz_compress(entry.content);
        default:
            return entry.content;  // unknown methods: bytes as given
    }
}

}  // namespace

std::string deflate_raw(const std::string& data) {
    z_stream z{};
    // Negative window bits ask zlib for a raw stream without its own header and checksum, which is
    // the form a zip entry holds.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // One call is enough, as `deflateBound` made the output large enough for the whole stream.
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string zstd_compress(const std::string& data) {
    std::string out(ZSTD_compressBound(data.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 19));
    return out;
}

std::string xz_compress(const std::string& data) {
    std::string out(lzma_stream_buffer_bound(data.size()), '\0');
    // Both input and output for the encoder: the position at which writing starts, and afterwards
    // the end of the stream.
    std::size_t pos = 0;
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(data.data()),
                                data.size(), reinterpret_cast<uint8_t*>(out.data()), &pos, out.size()) != LZMA_OK) {
        throw std::runtime_error("xz encoding failed");
    }
    out.resize(pos);
    return out;
}

std::string make_zip(const std::vector<ZipEntry>& entries, std::uint16_t disk) {
    std::string body, directory;
    for (const auto& entry : entries) {
        std::string data = compress(entry);
        // Taken over the uncompressed content, as the format asks. The cast wraps at 32 bits, so a
        // negative `crc_delta` works as well as a positive one.
        auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(entry.content.data()), static_cast<uInt>(entry.content.size())) +
            entry.crc_delta);
        // Read before the header is appended, so it is the position of this entry's local header.
        auto offset = static_cast<std::uint32_t>(body.size());
        // One function writes both headers, so the fields they share cannot disagree. The central
        // one adds who made the entry, the attributes and the offset.
        auto header = [&](std::string& out, bool central) {
            put32(out, central ? 0x02014b50 : 0x04034b50);
            // The high byte names the system and 3 is Unix; the low byte 63 is version 6.3 of the
            // format. A Unix entry gets 768 + 63 = 831.
            if (central) put16(out, (entry.unix_made ? 3u << 8 : 0u) | 63);
            put16(out, 63);
            put16(out, entry.flags);
            put16(out, entry.method);
            put32(out, 0);  // time and date
            put32(out, crc);
            put32(out, static_cast<std::uint32_t>(data.size()));
            put32(out, static_cast<std::uint32_t>(entry.content.size()));
            put16(out, static_cast<std::uint32_t>(entry.name.size()));
            put16(out, 0);  // extra field
            if (central) {
                put16(out, 0);  // comment
                put16(out, 0);  // disk
                put16(out, 0);  // internal attributes
                put32(out, entry.external);
                put32(out, offset);
            }
            out += entry.name;
        };
        header(body, false);
        body += data;
        header(directory, true);
    }
    std::string out = body + directory;
    put32(out, 0x06054b50);
    put16(out, disk);
    put16(out, disk);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    // The central directory starts right after the entries, so its offset is the length of `body`.
    put32(out, static_cast<std::uint32_t>(body.size()));
    put16(out, 0);
    return out;
}

}  // namespace fixtures
