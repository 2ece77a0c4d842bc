#pragma once
// What a later start of the launcher hands to the running one: its start
// arguments as text, framed as a 4-byte big-endian length and a JSON array of
// strings. The running launcher reads it from another process, so the size
// is bounded before anything is kept.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace zandori::platform {

inline constexpr std::size_t max_hand_off_bytes = 16 * 1024;
// The running launcher's answer once it has taken the arguments.
inline constexpr char hand_off_taken = 'k';

Result<std::string> encode_hand_off(const std::vector<std::string>& arguments);

// Takes the message as it arrives, in pieces of any size.
class HandOffReader {
public:
    // The arguments once the message is whole; nothing while more is to come;
    // an error for a message that is too long, malformed or followed by more.
    Result<std::optional<std::vector<std::string>>> add(std::string_view bytes);

private:
    std::string received_;
};

}  // namespace zandori::platform
