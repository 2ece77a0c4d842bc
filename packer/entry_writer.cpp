/*
 * Packs one listed file into an open ZipOutput and returns the manifest entry that says where its
 * bytes lie. write_entry opens the zip entry, then chooses by size: write_small holds the whole
 * file in memory, while write_large goes block by block through write_blocks. Source feeds both
 * from disk, Deflater compresses, and both end with end_entry, which completes the header. Hashes
 * and checksums are taken over the uncompressed bytes, whichever method wins.
 */
#include "entry_writer.hpp"

#include <fstream>
#include <zlib.h>

#include "delta/rolling_sum.hpp"
#include "install/sha256.hpp"

namespace zandori::packer {
namespace {

using delta::EntryMethod;
using delta::ManifestBlock;
using delta::ManifestFile;

// zlib's default level: the same folder packs to the same bytes with the same zlib.
constexpr int deflate_level = 6;

// For 3200 bytes the margin is 100: 3100 deflated bytes give 3200 >= 3200, so the file is stored,
// while 3099 stay deflated. Below 32 bytes the margin rounds down to 0, so saving one byte is
// enough.
bool saves_little(std::uint64_t deflated, std::uint64_t size) { return deflated + size / 32 >= size; }

// Owns one Deflate stream. Successive run calls continue it, so the blocks laid end to end inflate
// as a single entry. Copying is barred because two copies would share, and free, the same zlib
// state.
class Deflater {
public:
    // Negative window bits ask zlib for raw Deflate without its own header and trailer, which is
    // the form a zip entry holds.
    Deflater() { deflateInit2(&stream_, deflate_level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY); }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Deflates `input` and ends with `flush` (Z_FULL_FLUSH or Z_FINISH); the output.
    std::vector<unsigned char> run(std::span<const unsigned char> input, int flush) {
        std::vector<unsigned char> out(deflateBound(&stream_, input.size()) + 64);
        stream_.next_in = const_cast<unsigned char*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
        std::size_t used = 0;
        while (true) {
            if (used == out.size()) out.resize(out.size() * 2);
            stream_.next_out = out.data() + used;
            stream_.avail_out = static_cast<uInt>(out.size() - used);
            int status = deflate(&stream_, flush);
            used = out.size() - stream_.avail_out;
            // Z_FINISH is done only at Z_STREAM_END. A flush is done once the input is used up and
            // output room remains; a full buffer can mean that zlib still holds pending bytes, so
            // the loop grows it and calls again.
            if (status == Z_STREAM_END || (flush != Z_FINISH && stream_.avail_out != 0 && stream_.avail_in == 0)) break;
        }
        out.resize(used);
        return out;
    }

private:
    z_stream stream_{};
};

class Source {
public:
    explicit Source(const ListedFile& file) : file_(file), in_(file.source, std::ios::binary) {}
    bool ok() const { return static_cast<bool>(in_); }
    // The next `count` bytes; fails when the file is shorter than listed.
    Result<std::span<const unsigned char>> next(std::uint64_t count) {
        // The returned span points into buffer_, so it is good only until the next call.
        buffer_.resize(count);
        in_.read(reinterpret_cast<char*>(buffer_.data()), static_cast<std::streamsize>(count));
        if (static_cast<std::uint64_t>(in_.gcount()) != count)
            return fail("\"" + file_.path + "\" changed while it was packed");
        return std::span<const unsigned char>(buffer_);
    }

private:
    const ListedFile& file_;
    std::ifstream in_;
    std::vector<unsigned char> buffer_;
};

std::uint32_t crc_of(std::uint32_t crc, std::span<const unsigned char> bytes) {
    return static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

Result<void> write_small(ZipOutput& zip, const ListedFile& file, ManifestFile& entry) {
    Source source(file);
    if (!source.ok()) return fail("cannot read \"" + file.path + "\"");
    auto bytes = source.next(file.size);
    if (!bytes) return Error{bytes.error()};
    std::uint32_t crc = crc_of(0, *bytes);
    entry.sha256 = install::sha256_hex(*bytes);
    std::vector<unsigned char> deflated = Deflater().run(*bytes, Z_FINISH);
    bool stored = file.size == 0 || saves_little(deflated.size(), file.size);
    // This views one of two buffers without copying, so `source` and `deflated` must both outlive
    // the write.
    std::span<const unsigned char> data = stored ? *bytes : std::span<const unsigned char>(deflated);
    if (auto written = zip.write(data); !written) return written;
    entry.method = stored ? EntryMethod::stored : EntryMethod::deflate;
    entry.data.length = data.size();
    return zip.end_entry(stored ? Method::stored : Method::deflate, crc, data.size());
}

// One pass over a large file, deflated or stored; fills the blocks.
Result<std::uint32_t> write_blocks(ZipOutput& zip, const ListedFile& file, ManifestFile& entry, bool deflated) {
    Source source(file);
    if (!source.ok()) return fail("cannot read \"" + file.path + "\"");
    install::Sha256 whole;
    std::uint32_t crc = 0;
    Deflater deflater;
    // write_large may run this twice for one entry, so the first pass's blocks have to go.
    entry.blocks.clear();
    std::uint64_t zip_offset = zip.data_offset();
    for (std::uint64_t offset = 0; offset < file.size; offset += delta::manifest_block_size) {
        std::uint64_t length = std::min(delta::manifest_block_size, file.size - offset);
        auto bytes = source.next(length);
        if (!bytes) return Error{bytes.error()};
        whole.update(*bytes);
        crc = crc_of(crc, *bytes);
        std::vector<unsigned char> packed;
        // A full flush drops the history, so the next block refers to nothing before it. For a
        // file of two and a half blocks the calls are flush, flush, finish.
        if (deflated) packed = deflater.run(*bytes, offset + length == file.size ? Z_FINISH : Z_FULL_FLUSH);
        std::span<const unsigned char> data = deflated ? std::span<const unsigned char>(packed) : *bytes;
        if (auto written = zip.write(data); !written) return Error{written.error()};
        // The first offset and length are in the file, the last pair in the zip; the two lengths
        // part ways when the block is deflated.
        entry.blocks.push_back(ManifestBlock{
            offset, length, install::sha256_hex(*bytes), delta::rolling_sum(*bytes), {zip_offset, data.size()}});
        zip_offset += data.size();
    }
    entry.sha256 = whole.hex();
    entry.data.length = zip_offset - zip.data_offset();
    return crc;
}

Result<void> write_large(ZipOutput& zip, const ListedFile& file, ManifestFile& entry) {
    auto crc = write_blocks(zip, file, entry, true);
    if (!crc) return Error{crc.error()};
    entry.method = EntryMethod::deflate;
    if (saves_little(entry.data.length, file.size)) {
        // The header's length does not depend on the method, so the data can restart at the same
        // offset. The second pass reads the source again and recomputes the checksum, hashes and
        // blocks from the bytes it stores.
        if (auto rewound = zip.rewind_entry_data(); !rewound) return rewound;
        crc = write_blocks(zip, file, entry, false);
        if (!crc) return Error{crc.error()};
        entry.method = EntryMethod::stored;
    }
    return zip.end_entry(entry.method == EntryMethod::stored ? Method::stored : Method::deflate, *crc,
                         entry.data.length);
}

}  // namespace

Result<ManifestFile> write_entry(ZipOutput& zip, const ListedFile& file) {
    // Must come first: the offsets read below belong to the entry just begun.
    if (auto begun = zip.begin_entry(file.path, file.size, file.executable); !begun) return Error{begun.error()};
    ManifestFile entry;
    entry.path = file.path;
    entry.size = file.size;
    entry.executable = file.executable;
    entry.header_offset = zip.header_offset();
    entry.data.offset = zip.data_offset();
    auto written = file.size > delta::large_file_size ? write_large(zip, file, entry) : write_small(zip, file, entry);
    if (!written) return Error{written.error()};
    return entry;
}

}  // namespace zandori::packer
