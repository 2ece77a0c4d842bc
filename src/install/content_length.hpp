#pragma once
#include <cstdint>
#include <string_view>

namespace zandori::install {

// The announced package size: an optional "+" and decimal digits only, within
// 64 bits. Anything else (empty, a sign alone, "-1", "1e3", an overflow)
// means "not announced" and reads as 0.
std::uint64_t parse_content_length(std::string_view value);

}  // namespace zandori::install
