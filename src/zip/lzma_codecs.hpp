#pragma once
// Zip methods 14 (LZMA) and 95 (XZ), decoded with liblzma from the entry's
// raw bytes.
#include <cstdint>

#include "zip/sink.hpp"

namespace zandori::zip {

// `raw` starts with the zip LZMA header: version (2 bytes), properties size
// (2 bytes, little-endian, 5) and the 5 property bytes.
Result<void> decode_lzma(Bytes raw, std::uint64_t size, const Sink& sink);

Result<void> decode_xz(Bytes raw, std::uint64_t limit, const Sink& sink);

}  // namespace zandori::zip
