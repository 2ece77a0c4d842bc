/*
 * Turns start arguments into one length-prefixed JSON frame and rebuilds them from pieces on the
 * receiving side. Both directions apply the same limit, which counts the header too, so a frame
 * that encodes is never refused for its length.
 */
#include "platform/hand_off_message.hpp"

#include <cstdint>

#include <nlohmann/json.hpp>

namespace zandori::platform {

namespace {

constexpr std::size_t header_bytes = 4;

}  // namespace

Result<std::string> encode_hand_off(const std::vector<std::string>& arguments) {
    std::string body;
    // dump() throws on strings that are not valid UTF-8.
    try {
        body = nlohmann::json(arguments).dump();
    } catch (const nlohmann::json::exception&) {
        return fail("the start arguments are not text");
    }
    if (header_bytes + body.size() > max_hand_off_bytes) return fail("the start arguments are too long to hand over");
    std::string frame;
    const auto size = static_cast<std::uint32_t>(body.size());
    // Highest byte first: a body of 300 bytes gives 00 00 01 2c.
    for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((size >> shift) & 0xff));
    return frame + body;
}

Result<std::optional<std::vector<std::string>>> HandOffReader::add(std::string_view bytes) {
    // Checked before appending, so received_ never grows past the limit.
    if (received_.size() + bytes.size() > max_hand_off_bytes) return fail("hand-off refused: message too long");
    received_.append(bytes);
    if (received_.size() < header_bytes) return std::optional<std::vector<std::string>>{};
    std::size_t size = 0;
    // Without the unsigned cast, a byte of 0x80 or more could sign-extend and overwrite the higher
    // bits.
    for (std::size_t i = 0; i < header_bytes; ++i) size = (size << 8) | static_cast<unsigned char>(received_[i]);
    // Refuses an oversized announcement as soon as the header is in, instead of waiting for a body
    // that could never fit.
    if (header_bytes + size > max_hand_off_bytes) return fail("hand-off refused: message too long");
    if (received_.size() < header_bytes + size) return std::optional<std::vector<std::string>>{};
    if (received_.size() > header_bytes + size) return fail("hand-off refused: more than one message");
    // The last argument turns exceptions off; bad JSON comes back as a discarded value.
    auto parsed = nlohmann::json::parse(received_.begin() + header_bytes, received_.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) return fail("hand-off refused: not a list of arguments");
    std::vector<std::string> arguments;
    for (const auto& argument : parsed) {
        if (!argument.is_string()) return fail("hand-off refused: not a list of arguments");
        arguments.push_back(argument.get<std::string>());
    }
    return std::optional<std::vector<std::string>>(std::move(arguments));
}

}  // namespace zandori::platform
