/*
 * Opens a zip archive, lists its entries from the central directory and decodes single entries to
 * a sink. open and open_file build a libzip source and both end in open_source, which fills
 * entries_ once. read then picks one of three paths by method: read_streamed for stored and
 * deflate, read_decoded for bzip2, read_raw for the rest. Whichever path runs, its output passes
 * through the same size and CRC check in read. The paths share the one libzip handle, so parallel
 * readers each need their own Archive from reopen.
 */
#include "zip/archive.hpp"

#include <zip.h>
#include <zlib.h>

#include <array>

#include "zip/deflate64.hpp"
#include "zip/deflate_codec.hpp"
#include "zip/lzma_codecs.hpp"
#include "zip/zstd_codec.hpp"

namespace zandori::zip {
namespace {

constexpr std::uint16_t zstd_method = 93;
constexpr const char* not_a_zip = "Not a zip archive";
// The file type is a field, not a set of flags: a regular file (0100000) shares a bit with a
// symlink (0120000), so the type is masked out and compared as a whole.
constexpr std::uint32_t unix_type_mask = 0170000;
constexpr std::uint32_t unix_symlink = 0120000;
constexpr std::uint32_t unix_any_execute = 0111;

std::string error_text(zip_error_t* error) { return zip_error_strerror(error); }

// For errors owned by the caller: the text is copied first, because zip_error_fini releases what
// the error holds.
std::string error_text_fini(zip_error_t* error) {
    std::string text = error_text(error);
    zip_error_fini(error);
    return text;
}

std::string archive_error(::zip* archive) { return error_text(zip_get_error(archive)); }

// Stored and deflate entries are read raw and decoded here too, so their
// bytes pass through one CRC check instead of libzip's and ours.
bool streamed_raw(std::uint16_t method) { return method == ZIP_CM_STORE || method == ZIP_CM_DEFLATE; }

}  // namespace

// read relies on this list. A method added here without a branch of its own in read_raw would end
// up in the zstd decoder.
bool supported_method(std::uint16_t method) {
    return streamed_raw(method) || method == ZIP_CM_BZIP2 || method == ZIP_CM_DEFLATE64 || method == ZIP_CM_LZMA ||
           method == ZIP_CM_XZ || method == zstd_method;
}

// zip_discard closes the archive without writing anything back and releases its source as well.
void Archive::Close::operator()(::zip* archive) const { zip_discard(archive); }

Result<Archive> Archive::open(Bytes bytes) {
    // libzip takes an empty source for an empty archive; a package never is one.
    if (bytes.empty()) return fail(not_a_zip);
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: the bytes still belong to the caller.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) return fail(error_text_fini(&error));
    return open_source(source, bytes);
}

Result<Archive> Archive::open_file(const std::filesystem::path& path) {
    std::error_code ec;
    // A size that cannot be read is not refused here but left to libzip to report.
    if (std::filesystem::file_size(path, ec) == 0 && !ec) return fail(not_a_zip);
    zip_error_t error;
    zip_error_init(&error);
    // libzip takes the name as UTF-8 on every system.
    std::u8string name = path.u8string();
    zip_source_t* source = zip_source_file_create(reinterpret_cast<const char*>(name.c_str()), 0, -1, &error);
    if (!source) return fail(error_text_fini(&error));
    return open_source(source, path);
}

// Goes back to the remembered bytes or path and reads the central directory anew, so the two
// archives share no libzip handle.
Result<Archive> Archive::reopen() const {
    if (const auto* bytes = std::get_if<Bytes>(&origin_)) return open(*bytes);
    return open_file(std::get<std::filesystem::path>(origin_));
}

Result<Archive> Archive::open_source(zip_source_t* source, Origin origin) {
    zip_error_t error;
    zip_error_init(&error);
    // Names, sizes and CRCs are taken from the central directory and every
    // entry's bytes are checked against them, so the local headers need not
    // agree: streaming writers leave their sizes to data descriptors, which
    // libzip's consistency check wrongly refuses.
    ::zip* raw = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!raw) {
        // libzip takes over the source only when opening succeeds; after a failure it must be
        // freed here, and after a success it must not be.
        zip_source_free(source);
        return fail(error_text_fini(&error));
    }
    zip_error_fini(&error);
    // From here on each early return closes the archive through the handle.
    std::unique_ptr<::zip, Close> handle(raw);

    zip_int64_t count = zip_get_num_entries(raw, 0);
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        // With this flag libzip converts names that are not marked as UTF-8, so the entry list
        // holds UTF-8.
        if (zip_stat_index(raw, index, ZIP_FL_ENC_GUESS, &stat) != 0) return fail(archive_error(raw));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(raw, index, 0, &system, &attributes) != 0) {
            return fail(archive_error(raw));
        }
        // The upper 16 bits hold the Unix mode: attributes 0x81ED0000 give 0100755, an executable
        // regular file, and 0xA1FF0000 give 0120777, a symlink.
        std::uint32_t mode = attributes >> 16;
        // Some writers name Unix but leave the mode empty: as good as none.
        bool unix_mode = system == ZIP_OPSYS_UNIX && mode != 0;
        entries.push_back(Entry{
            stat.name ? stat.name : "",
            stat.comp_method,
            stat.size,
            stat.crc,
            stat.encryption_method != ZIP_EM_NONE,
            unix_mode && (mode & unix_type_mask) == unix_symlink,
            unix_mode && (mode & unix_any_execute) != 0,
            unix_mode,
        });
    }
    return Archive(std::move(origin), std::move(handle), std::move(entries));
}

// The sink receives data before the CRC is known, so what it has collected counts only once read
// succeeds. An index out of range throws std::out_of_range.
Result<void> Archive::read(std::size_t index, const Sink& sink) const {
    const Entry& entry = entries_.at(index);
    if (entry.encrypted) return fail("encrypted");
    if (!supported_method(entry.method)) {
        return fail("unsupported compression method " + std::to_string(entry.method));
    }
    std::uint64_t size = 0;
    uLong crc = crc32(0, nullptr, 0);
    Sink checked = [&](Bytes piece) -> Result<void> {
        size += piece.size();
        // Checked before the piece is handed on, so the sink is never given more than entry.size
        // bytes, even when the data unpacks to far more.
        if (size > entry.size) return fail("more data than the entry's recorded size");
        crc = crc32_z(crc, piece.data(), piece.size());
        return sink(piece);
    };
    auto done = streamed_raw(entry.method)     ? read_streamed(index, checked)
                : entry.method == ZIP_CM_BZIP2 ? read_decoded(index, checked)
                                               : read_raw(index, checked);
    if (!done) return done;
    if (size != entry.size) return fail("less data than the entry's recorded size");
    if (crc != entry.crc) return fail("CRC-32 does not match");
    return {};
}

// Lets libzip decompress, which happens without the raw flag the other two paths pass.
Result<void> Archive::read_decoded(std::size_t index, const Sink& sink) const {
    zip_file_t* file = zip_fopen_index(handle_.get(), index, 0);
    if (!file) return fail(archive_error(handle_.get()));
    std::array<unsigned char, 65536> buffer;
    Result<void> outcome;
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            outcome = fail(error_text(zip_file_get_error(file)));
            break;
        }
        if (n == 0) break;
        // Leaves the loop instead of returning, so that the file is closed below.
        if (outcome = sink(Bytes(buffer.data(), static_cast<std::size_t>(n))); !outcome) break;
    }
    zip_fclose(file);
    return outcome;
}

// Reads the compressed bytes in pieces of up to 64 KiB, so neither the packed nor the unpacked
// entry has to be held whole here.
Result<void> Archive::read_streamed(std::size_t index, const Sink& sink) const {
    zip_file_t* file = zip_fopen_index(handle_.get(), index, ZIP_FL_COMPRESSED);
    if (!file) return fail(archive_error(handle_.get()));
    bool deflated = entries_[index].method == ZIP_CM_DEFLATE;
    Inflater inflater;
    std::array<unsigned char, 65536> buffer;
    Result<void> outcome;
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            outcome = fail(error_text(zip_file_get_error(file)));
            break;
        }
        if (n == 0) {
            // The decoder is told that the input has ended, and its verdict becomes the result;
            // stored data has nothing to finish, and a short entry is caught by the size check in
            // read.
            if (deflated) outcome = inflater.finish();
            break;
        }
        Bytes piece(buffer.data(), static_cast<std::size_t>(n));
        outcome = deflated ? inflater.feed(piece, sink) : sink(piece);
        if (!outcome) break;
    }
    zip_fclose(file);
    return outcome;
}

Result<void> Archive::read_raw(std::size_t index, const Sink& sink) const {
    zip_file_t* file = zip_fopen_index(handle_.get(), index, ZIP_FL_COMPRESSED);
    if (!file) return fail(archive_error(handle_.get()));
    std::vector<unsigned char> raw;
    std::array<unsigned char, 65536> buffer;
    for (;;) {
        zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            // The error belongs to the open file, so its text is copied before zip_fclose.
            std::string text = error_text(zip_file_get_error(file));
            zip_fclose(file);
            return fail(text);
        }
        if (n == 0) break;
        // These decoders take the compressed data in one piece, so memory use grows with the
        // packed size of the entry.
        raw.insert(raw.end(), buffer.begin(), buffer.begin() + n);
    }
    zip_fclose(file);

    const Entry& entry = entries_[index];
    switch (entry.method) {
        case ZIP_CM_DEFLATE64:
            return inflate64(raw, entry.size, sink);
        case ZIP_CM_LZMA:
            return decode_lzma(raw, entry.size, sink);
        case ZIP_CM_XZ:
            return decode_xz(raw, entry.size, sink);
        // Only zstd is left: read has refused unsupported methods and sent stored, deflate and
        // bzip2 entries down the other paths.
        default:
            return decode_zstd(raw, entry.size, sink);
    }
}

}  // namespace zandori::zip
