#pragma once
// A tiny zip writer for fixtures no ordinary tool makes: Zstandard and XZ
// entries, and archives broken on purpose (names, flags, attributes, CRCs).
#include <cstdint>
#include <string>
#include <vector>

namespace fixtures {

struct ZipEntry {
    std::string name;
    std::string content;         // the bytes the entry should decode to
    std::uint16_t method = 0;    // 0 stored, 8 deflate, 93 zstd, 95 xz
    std::uint16_t flags = 0;     // general purpose bits (bit 0: encrypted)
    std::uint32_t external = 0;  // external attributes; Unix mode in the high half
    bool unix_made = false;      // "version made by" names Unix
    std::int64_t crc_delta = 0;  // added to the true CRC-32 to damage it
};

// `disk` nonzero marks the archive as one part of a split set.
std::string make_zip(const std::vector<ZipEntry>& entries, std::uint16_t disk = 0);

// Compressors for the methods above.
std::string deflate_raw(const std::string& data);
std::string zstd_compress(const std::string& data);
std::string xz_compress(const std::string& data);

}  // namespace fixtures
