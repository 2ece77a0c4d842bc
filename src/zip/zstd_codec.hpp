#pragma once
// Zip method 93 (Zstandard), decoded with libzstd from the entry's raw bytes.
#include <cstdint>

#include "zip/sink.hpp"

namespace zandori::zip {

Result<void> decode_zstd(Bytes raw, std::uint64_t limit, const Sink& sink);

}  // namespace zandori::zip
