/*
 * Decodes a public key and checks an update's signature against it. Both inputs are base64 twice
 * over: the outer layer wraps a text file, and lines_of splits that file so that its key or
 * signature lines can be decoded in turn. verify goes from structural checks to the key id and
 * then to two Ed25519 checks, the data first and the trusted comment second; success needs both.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <string>
#include <vector>

namespace zandori::update::minisign {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr const char* invalid_encoding = "Invalid encoding in minisign data";

bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Strict base64: every character must belong to the encoding, padding included.
Result<std::string> base64_decode(std::string_view text) {
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // With `end` passed in, sodium can stop at a foreign character and still report success, so
    // the stopping place is compared with the end of the text. No characters are set to be
    // ignored, so a line feed inside the text fails too.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return fail("invalid base64");
    }
    out.resize(length);
    return out;
}

// Lines of a minisign file; a final line feed (and carriage returns) are tolerated.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into the caller's text, which must outlive them. One final line feed adds no
    // line; a second one adds an empty line, which the callers' exact line counts refuse.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool verify_ed25519(const unsigned char* signature, std::string_view message, const PublicKey& key) {
    return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                       message.size(), key.key.data()) == 0;
}

}  // namespace

Result<PublicKey> decode_public_key(std::string_view encoded) {
    auto file = base64_decode(encoded);
    if (!file) return fail("the update public key is not valid base64");
    auto lines = lines_of(*file);
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix)) return fail(invalid_encoding);
    auto raw = base64_decode(lines[1]);
    // 42 bytes are a 2-byte algorithm, an 8-byte key id and a 32-byte key; the fixed offsets below
    // depend on this length.
    if (!raw || raw->size() != 42) return fail(invalid_encoding);
    if (raw->compare(0, 2, "Ed") != 0) return fail("Unsupported signature algorithm in the public key");
    PublicKey key;
    std::memcpy(key.key_id.data(), raw->data() + 2, 8);
    std::memcpy(key.key.data(), raw->data() + 10, 32);
    return key;
}

Result<void> verify(const PublicKey& key, std::string_view data, std::string_view encoded_signature) {
    if (!sodium_ready()) return fail("the signature library could not be initialised");
    auto file = base64_decode(encoded_signature);
    if (!file) return fail("the update signature is not valid base64");
    auto lines = lines_of(*file);
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix)) {
        return fail(invalid_encoding);
    }
    auto signature = base64_decode(lines[1]);
    auto global = base64_decode(lines[3]);
    // 74 bytes are algorithm (2), key id (8) and signature (64). This check lets the code below
    // read at offsets 2 and 10 without further bounds tests.
    if (!signature || signature->size() != 74 || !global || global->size() != 64) return fail(invalid_encoding);

    std::string_view algorithm(signature->data(), 2);
    if (algorithm != "Ed" && algorithm != "ED") return fail("Unsupported signature algorithm");
    // The id only tells a wrong key apart from a bad signature; the proof is the Ed25519 check
    // below.
    if (std::memcmp(key.key_id.data(), signature->data() + 2, key.key_id.size()) != 0) {
        return fail("The signature was created with a different key than the one provided");
    }
    const auto* sig = reinterpret_cast<const unsigned char*>(signature->data() + 10);

    std::string_view message = data;
    // Declared outside the branch because `message` may point into it until the check is done.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
    if (algorithm == "ED") {
        // Prehashed: the signature covers the 64-byte BLAKE2b hash, not the data.
        crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                           nullptr, 0);
        message = std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size());
    }
    if (!verify_ed25519(sig, message, key)) return fail("The signature verification failed");

    // The global signature covers the signature and the trusted comment, so a
    // comment edited after signing is caught too.
    std::string global_message(signature->data() + 10, 64);
    // The prefix is left out: the signed message is the 64 signature bytes followed directly by
    // the comment text.
    global_message += lines[2].substr(trusted_prefix.size());
    if (!verify_ed25519(reinterpret_cast<const unsigned char*>(global->data()), global_message, key)) {
        return fail("The signature verification failed");
    }
    return {};
}

}  // namespace zandori::update::minisign
