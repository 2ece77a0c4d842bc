#pragma once
// A chunked request body, decoded as its bytes arrive in any pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "parse_step.hpp"

namespace webhook_relay {

class ChunkedBody {
public:
    // Decodes from the front of `input`, appending chunk data to `body`.
    // Done or needing more, it tells how many bytes of `input` were used.
    // Bytes left unconsumed are an incomplete line the next call will see
    // again (with more after it). Once done, bytes past the body (a
    // pipelined request) are left unconsumed. Throws only what appending to
    // `body` throws.
    ParseStep feed(std::string_view input, std::string& body);

private:
    enum class Step { size_line, data, data_end, trailer };
    Step step_ = Step::size_line;
    std::uint64_t left_ = 0;
    std::size_t trailer_bytes_ = 0;
};

}  // namespace webhook_relay
