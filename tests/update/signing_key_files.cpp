/*
 * Converts byte strings to and from standard padded base64 with libsodium.
 */
#include <sodium.h>

#include "signing_key.hpp"

std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts a closing NUL, which goes: 3 bytes in make 5, then 4.
    out.resize(out.size() - 1);
    return out;
}

std::string unbase64(const std::string& text) {
    // Decoding never yields more bytes than characters, so this size suffices.
    std::string out(text.size(), '\0');
    std::size_t length = 0;
    sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                      &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
    out.resize(length);
    return out;
}
