#pragma once
#include <span>
#include <string>

namespace zandori::install {

// Lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256_hex(std::span<const unsigned char> bytes);

}  // namespace zandori::install
