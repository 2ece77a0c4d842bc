#pragma once
// Deflate64 ("enhanced deflate", zip method 9): deflate with a 64 KiB window,
// length code 285 carrying 16 extra bits, and distance codes 30 and 31.
// Neither zlib nor the platform archive libraries decode it.
#include <cstdint>

#include "zip/sink.hpp"

namespace zandori::zip {

// Decodes `compressed` and passes the output to `sink`; fails on damaged data
// and on output beyond `limit` bytes.
Result<void> inflate64(Bytes compressed, std::uint64_t limit, const Sink& sink);

}  // namespace zandori::zip
