/*
 * Writes a zip through one seekable file, switching to ZIP64 fields where a value outgrows the
 * classic ones. For a file the calls run begin_entry, write as often as needed, then end_entry;
 * rewind_entry_data allows the data to be written afresh in between. begin_entry reserves the
 * header, end_entry goes back to fill it in and keeps the record, and finish turns the kept
 * records into the central directory. position_ is tracked by hand throughout, so each seek must
 * be matched by an update to it.
 */
#include "zip_output.hpp"

namespace zandori::packer {
namespace {

// In a classic zip field, all ones means that the real value is in a ZIP64 field. A value equal to
// the maximum therefore counts as too big, which is why the tests below use >=.
constexpr std::uint32_t max32 = 0xFFFFFFFF;
constexpr std::uint16_t max16 = 0xFFFF;
// 1980-01-01 00:00, the earliest time a zip can hold: the same folder packs
// to the same bytes whenever its files were touched.
constexpr std::uint16_t dos_time = 0;
// Years since 1980, month and day share the 16 bits: 0, 1 and 1 give 33.
constexpr std::uint16_t dos_date = (0 << 9) | (1 << 5) | 1;
// The high byte names the system, which tells readers to take the upper half of the external
// attributes as a Unix mode.
constexpr std::uint16_t made_by_unix = 3 << 8;
constexpr std::uint16_t version_plain = 20;
constexpr std::uint16_t version_zip64 = 45;
constexpr std::uint16_t utf8_names = 1 << 11;

// Builds a record field by field in call order. Numbers go out lowest byte first, whatever the
// machine's own order: u32(0x04034b50) gives 50 4b 03 04.
class Bytes {
public:
    Bytes& u16(std::uint16_t value) { return little(value, 2); }
    Bytes& u32(std::uint32_t value) { return little(value, 4); }
    Bytes& u64(std::uint64_t value) { return little(value, 8); }
    Bytes& text(const std::string& value) {
        out.insert(out.end(), value.begin(), value.end());
        return *this;
    }
    std::vector<unsigned char> out;

private:
    Bytes& little(std::uint64_t value, int count) {
        for (int i = 0; i < count; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
        return *this;
    }
};

std::uint16_t name_flags(const std::string& name) {
    for (unsigned char c : name) {
        // ASCII names read the same with or without the flag, so it is set only when a byte needs
        // it.
        if (c >= 0x80) return utf8_names;
    }
    return 0;
}

std::uint32_t clamp32(std::uint64_t value) { return value >= max32 ? max32 : static_cast<std::uint32_t>(value); }

}  // namespace

Result<ZipOutput> ZipOutput::create(const std::filesystem::path& path) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    if (!file) return fail("cannot write \"" + path.string() + "\"");
    return ZipOutput(path, std::move(file));
}

Result<void> ZipOutput::put(const std::vector<unsigned char>& bytes) { return write(bytes); }

Result<void> ZipOutput::write(std::span<const unsigned char> bytes) {
    file_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file_) return fail("cannot write the zip (is the disk full?)");
    // Advanced only after a successful write, so offsets taken from it match what was written.
    position_ += bytes.size();
    return {};
}

// The length depends only on the name and local_zip64. end_entry relies on this to write the
// header again in place without touching the data behind it.
Result<void> ZipOutput::write_local_header(const Record& record) {
    Bytes header;
    header.u32(0x04034b50)
        .u16(record.local_zip64 ? version_zip64 : version_plain)
        .u16(name_flags(record.name))
        .u16(static_cast<std::uint16_t>(record.method))
        .u16(dos_time)
        .u16(dos_date)
        .u32(record.crc)
        .u32(record.local_zip64 ? max32 : static_cast<std::uint32_t>(record.compressed))
        .u32(record.local_zip64 ? max32 : static_cast<std::uint32_t>(record.size))
        .u16(static_cast<std::uint16_t>(record.name.size()))
        .u16(record.local_zip64 ? 20 : 0)
        .text(record.name);
    // Two bytes of id, two of length and two 8-byte sizes make the 20 announced above.
    if (record.local_zip64) header.u16(0x0001).u16(16).u64(record.size).u64(record.compressed);
    return put(header.out);
}

Result<void> ZipOutput::begin_entry(const std::string& name, std::uint64_t size, bool executable) {
    // The header keeps the name's length in 16 bits, so 65535 bytes is the limit.
    if (name.size() > max16) return fail("\"" + name + "\" is too long a name for a zip");
    current_ = Record{};
    current_.name = name;
    current_.size = size;
    current_.header_offset = position_;
    // The octal mode marks a regular file and its permissions, and sits in the upper 16 bits.
    current_.external = (executable ? 0100755u : 0100644u) << 16;
    // What is stored never grows and what is deflated is stored when it
    // would not shrink, so the size alone tells whether the header needs ZIP64.
    current_.local_zip64 = size >= max32;
    if (auto written = write_local_header(current_); !written) return written;
    current_.data_offset = position_;
    return {};
}

Result<void> ZipOutput::rewind_entry_data() {
    file_.seekp(static_cast<std::streamoff>(current_.data_offset));
    if (!file_) return fail("cannot seek in the zip");
    // Bytes of the first attempt stay in the file until later writes cover them or finish cuts
    // them off.
    position_ = current_.data_offset;
    return {};
}

Result<void> ZipOutput::end_entry(Method method, std::uint32_t crc, std::uint64_t compressed) {
    current_.method = method;
    current_.crc = crc;
    current_.compressed = compressed;
    if (compressed > current_.size && current_.local_zip64) return fail("\"" + current_.name + "\" grew when packed");
    // The header is patched in place: remember the end, go back, rewrite, return.
    // write_local_header moves position_ as it writes, so it is set before and restored after.
    std::uint64_t end = position_;
    file_.seekp(static_cast<std::streamoff>(current_.header_offset));
    position_ = current_.header_offset;
    if (auto written = write_local_header(current_); !written) return written;
    file_.seekp(static_cast<std::streamoff>(end));
    if (!file_) return fail("cannot seek in the zip");
    position_ = end;
    // Kept only once the header is patched, so finish lists no half-written entry.
    records_.push_back(current_);
    return {};
}

Result<void> ZipOutput::add_directory(const std::string& name) {
    Record record;
    // The trailing slash is what marks a zip entry as a folder. It has no data, so its header
    // needs no later patch.
    record.name = name + "/";
    record.header_offset = position_;
    record.external = (040755u << 16) | 0x10;  // and the DOS folder attribute
    if (auto written = write_local_header(record); !written) return written;
    record.data_offset = position_;
    records_.push_back(record);
    return {};
}

Result<std::uint64_t> ZipOutput::finish() {
    std::uint64_t directory_offset = position_;
    for (const Record& record : records_) {
        Bytes extra;
        // Only values that overflow go in, in this order, because readers match them to the 32-bit
        // fields that are all ones. A small file starting beyond 4 GiB has just its offset here,
        // though its local header is a plain one.
        if (record.size >= max32) extra.u64(record.size);
        if (record.compressed >= max32) extra.u64(record.compressed);
        if (record.header_offset >= max32) extra.u64(record.header_offset);
        bool zip64 = !extra.out.empty();
        Bytes header;
        header.u32(0x02014b50)
            .u16(made_by_unix | (zip64 ? version_zip64 : version_plain))
            .u16(zip64 || record.local_zip64 ? version_zip64 : version_plain)
            .u16(name_flags(record.name))
            .u16(static_cast<std::uint16_t>(record.method))
            .u16(dos_time)
            .u16(dos_date)
            .u32(record.crc)
            .u32(clamp32(record.compressed))
            .u32(clamp32(record.size))
            .u16(static_cast<std::uint16_t>(record.name.size()))
            .u16(zip64 ? static_cast<std::uint16_t>(4 + extra.out.size()) : 0)
            .u16(0)  // comment
            .u16(0)  // disk
            .u16(0)  // internal attributes
            .u32(record.external)
            .u32(clamp32(record.header_offset))
            .text(record.name);
        // The id and length take 4 bytes ahead of the values: one 8-byte offset makes an extra
        // field of 12.
        if (zip64) header.u16(0x0001).u16(static_cast<std::uint16_t>(extra.out.size()));
        header.out.insert(header.out.end(), extra.out.begin(), extra.out.end());
        if (auto written = put(header.out); !written) return Error{written.error()};
    }
    std::uint64_t directory_size = position_ - directory_offset;
    std::uint64_t count = records_.size();
    Bytes end;
    // 65535 entries already need ZIP64, since that count is itself the marker; 65534 do not.
    if (count >= max16 || directory_offset >= max32 || directory_size >= max32) {
        // Taken before the record is written, because the locator that follows must point at its
        // start.
        std::uint64_t record_offset = position_;
        // The 44 counts what follows the length field itself: 2 + 2 + 4 + 4 + 4 * 8 bytes.
        end.u32(0x06064b50)
            .u64(44)
            .u16(made_by_unix | version_zip64)
            .u16(version_zip64)
            .u32(0)
            .u32(0)
            .u64(count)
            .u64(count)
            .u64(directory_size)
            .u64(directory_offset);
        end.u32(0x07064b50).u32(0).u64(record_offset).u32(1);
    }
    std::uint16_t short_count = count >= max16 ? max16 : static_cast<std::uint16_t>(count);
    // Written in both cases, as readers find a zip by this closing record; clamped values send
    // them on to the ZIP64 one.
    end.u32(0x06054b50)
        .u16(0)
        .u16(0)
        .u16(short_count)
        .u16(short_count)
        .u32(clamp32(directory_size))
        .u32(clamp32(directory_offset))
        .u16(0);
    if (auto written = put(end.out); !written) return Error{written.error()};
    // Closing flushes buffered bytes, so it must precede both the error check and the resize.
    file_.close();
    if (!file_) return fail("cannot write the zip (is the disk full?)");
    // An entry written again as stored may have left the file longer than the zip.
    std::error_code error;
    std::filesystem::resize_file(path_, position_, error);
    if (error) return fail("cannot write the zip: " + error.message());
    return position_;
}

}  // namespace zandori::packer
