#include "chunked_body.hpp"

#include <algorithm>
#include <optional>

#include "request_head.hpp"

namespace webhook_relay {

namespace {

// A size line is held back until it is whole, so this bounds what a sender
// can make the server keep without sending any data.
constexpr std::size_t SIZE_LINE_LIMIT = 4096;

// Sixteen hex digits fill 64 bits.
constexpr std::size_t SIZE_DIGITS_LIMIT = 16;

struct Line {
    enum { whole, partial, bad } state;
    std::size_t length;  // without its CRLF; so far, when partial
};

// The line at the front of `input`. Only CRLF ends a line: a lone CR or LF
// is refused rather than read the way some other parser might not.
Line front_line(std::string_view input) {
    const auto end = input.find_first_of("\r\n");
    if (end == std::string_view::npos) return {Line::partial, input.size()};
    if (input[end] == '\n') return {Line::bad, 0};
    if (end + 1 == input.size()) return {Line::partial, end};
    if (input[end + 1] != '\n') return {Line::bad, 0};
    return {Line::whole, end};
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The size a size line announces. Extensions carry nothing the relay uses;
// whitespace is refused even where a lenient reader would skip it, as
// readers differ on where it may go.
std::optional<std::uint64_t> chunk_size(std::string_view line) {
    std::uint64_t size = 0;
    std::size_t digits = 0;
    for (; digits < line.size(); ++digits) {
        const int value = hex_value(line[digits]);
        if (value < 0) break;
        if (digits == SIZE_DIGITS_LIMIT) return std::nullopt;
        size = (size << 4) | static_cast<std::uint64_t>(value);
    }
    if (digits == 0 || (digits < line.size() && line[digits] != ';')) return std::nullopt;
    return size;
}

}  // namespace

ParseStep ChunkedBody::feed(std::string_view input, std::string& body) {
    std::size_t consumed = 0;
    while (true) {
        const auto rest = input.substr(consumed);
        switch (step_) {
            case Step::size_line: {
                const Line line = front_line(rest);
                if (line.state == Line::bad || line.length > SIZE_LINE_LIMIT) return ParseStep::error();
                if (line.state == Line::partial) return ParseStep::need_more(consumed);
                const auto size = chunk_size(rest.substr(0, line.length));
                if (!size) return ParseStep::error();
                consumed += line.length + 2;
                left_ = *size;
                trailer_bytes_ = 0;
                step_ = left_ == 0 ? Step::trailer : Step::data;
                break;
            }
            case Step::data: {
                if (rest.empty()) return ParseStep::need_more(consumed);
                const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(left_, rest.size()));
                body.append(rest.substr(0, length));
                consumed += length;
                left_ -= length;
                if (left_ == 0) step_ = Step::data_end;
                break;
            }
            case Step::data_end: {
                if (rest.size() < 2)
                    return rest.empty() || rest == "\r" ? ParseStep::need_more(consumed) : ParseStep::error();
                if (!rest.starts_with("\r\n")) return ParseStep::error();
                consumed += 2;
                step_ = Step::size_line;
                break;
            }
            case Step::trailer: {
                // Trailer fields are never acted on; they are only bounded like a head.
                const Line line = front_line(rest);
                if (line.state == Line::bad) return ParseStep::error();
                const std::size_t length = line.length + (line.state == Line::whole ? 2 : 0);
                if (length > HEAD_LIMIT - trailer_bytes_) return ParseStep::error();
                if (line.state == Line::partial) return ParseStep::need_more(consumed);
                consumed += length;
                trailer_bytes_ += length;
                if (line.length == 0) {
                    // Ready for the next body on the connection.
                    step_ = Step::size_line;
                    trailer_bytes_ = 0;
                    return ParseStep::done(consumed);
                }
                break;
            }
        }
    }
}

}  // namespace webhook_relay
