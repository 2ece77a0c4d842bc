#pragma once
// What one of the relay's HTTP parsers made of the bytes in front of it,
// the same way for all of them: done with so many bytes, waiting for more,
// or refused.
#include <cstddef>

namespace webhook_relay {

enum class ParseStatus { done, need_more, error };

struct ParseStep {
    ParseStatus status;
    // Taken from the front of the input: everything parsed, when done; what a
    // parser fed piece by piece has already used, when it needs more; nothing
    // worth keeping after an error.
    std::size_t consumed = 0;

    static constexpr ParseStep done(std::size_t bytes) { return {ParseStatus::done, bytes}; }
    static constexpr ParseStep need_more(std::size_t bytes = 0) { return {ParseStatus::need_more, bytes}; }
    static constexpr ParseStep error() { return {ParseStatus::error, 0}; }

    friend bool operator==(const ParseStep&, const ParseStep&) = default;
};

}  // namespace webhook_relay
