#pragma once
// Turns the zip bytes of one block, or of one whole small entry, back into
// the file's bytes, and checks them against their SHA-256.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "delta/manifest.hpp"

namespace zandori::delta {

// `packed` is exactly the block's zip range; `length` and `sha256` are the
// manifest's. Fails with "… does not decode" or "… fails its SHA-256".
Result<std::vector<unsigned char>> decode_block(EntryMethod method, std::span<const unsigned char> packed,
                                                std::uint64_t length, const std::string& sha256);

}  // namespace zandori::delta
