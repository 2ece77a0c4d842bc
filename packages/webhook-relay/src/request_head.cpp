#include "request_head.hpp"

#include <algorithm>
#include <limits>

#include "header_text.hpp"
#include "webhook_relay/relay.hpp"

namespace webhook_relay {

namespace {

bool is_tchar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c)) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_tchar); }

// Visible ASCII, and bytes from 0x80 up passed through untouched: nothing
// that could split or end a line, and no DEL.
bool is_visible(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte > 0x20 && byte < 0x7F) || byte >= 0x80;
}

bool is_field_byte(char c) { return c == ' ' || c == '\t' || is_visible(c); }

std::optional<std::uint64_t> decimal(std::string_view text) {
    if (text.empty()) return std::nullopt;
    constexpr auto most = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t number = 0;
    for (const char c : text) {
        if (!is_digit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (number > (most - digit) / 10) return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

// Takes the next line off the front of `rest`. Only CRLF ends a line: a CR
// or LF on its own is read differently by different parsers, so it is
// refused rather than taken either way.
std::optional<std::string_view> next_line(std::string_view& rest) {
    const auto end = rest.find_first_of("\r\n");
    if (end == std::string_view::npos || rest[end] != '\r' || end + 1 == rest.size() || rest[end + 1] != '\n') {
        return std::nullopt;
    }
    const auto line = rest.substr(0, end);
    rest.remove_prefix(end + 2);
    return line;
}

}  // namespace

ParseStep find_head_end(std::string_view bytes, std::size_t& scanned) {
    // A client may send a stray CRLF after a body; that, with the request
    // line's own CRLF, is not an empty line ending a head.
    const std::size_t first = bytes.starts_with("\r\n") ? 2 : 0;
    // The last call may have stopped inside the empty line.
    const std::size_t from = std::max(first, scanned > 3 ? scanned - 3 : 0);
    const auto at = bytes.find("\r\n\r\n", from);
    if (at == std::string_view::npos) {
        scanned = bytes.size();
        return ParseStep::need_more();
    }
    scanned = at + 4;
    return ParseStep::done(at + 4);
}

ParseStep parse_request_head(const std::string_view whole, RequestHead& result) {
    const auto refused = ParseStep::error();
    std::string_view head = whole;
    if (head.starts_with("\r\n")) head.remove_prefix(2);

    const auto request_line = next_line(head);
    if (!request_line) return refused;
    const auto first_space = request_line->find(' ');
    if (first_space == std::string_view::npos) return refused;
    const auto second_space = request_line->find(' ', first_space + 1);
    if (second_space == std::string_view::npos) return refused;
    const auto method = request_line->substr(0, first_space);
    const auto target = request_line->substr(first_space + 1, second_space - first_space - 1);
    const auto version = request_line->substr(second_space + 1);
    if (!is_token(method) || target.empty() || !std::all_of(target.begin(), target.end(), is_visible)) {
        return refused;
    }
    // A later 1.x minor version is read as 1.1, which it must stay compatible with.
    if (version.size() != 8 || !version.starts_with("HTTP/1.") || !is_digit(version[7])) return refused;

    RequestHead parsed;
    parsed.method = method;
    parsed.target = target;
    parsed.version = version[7] == '0' ? 10u : 11u;
    std::optional<std::uint64_t> content_length;
    bool chunked = false;
    bool asked_to_close = false;
    bool asked_to_keep = false;
    while (true) {
        const auto line = next_line(head);
        if (!line) return refused;
        if (line->empty()) break;
        // A name that is not a token also catches a folded continuation
        // line and whitespace before the colon.
        const auto colon = line->find(':');
        if (colon == std::string_view::npos) return refused;
        const auto name = line->substr(0, colon);
        const auto raw_value = line->substr(colon + 1);
        if (!is_token(name) || !std::all_of(raw_value.begin(), raw_value.end(), is_field_byte)) return refused;
        const auto value = trimmed(raw_value);

        // A repeated Host, Content-Length or Transfer-Encoding is refused
        // even when the copies agree: whoever else reads the request may
        // pick a different one.
        if (same_letters(name, "Host")) {
            if (parsed.host) return refused;
            parsed.host = value;
        } else if (same_letters(name, "Content-Length")) {
            if (content_length) return refused;
            content_length = decimal(value);
            if (!content_length) return refused;
        } else if (same_letters(name, "Transfer-Encoding")) {
            // Chunked is the only coding the relay can take off a body.
            if (chunked || !same_letters(value, "chunked")) return refused;
            chunked = true;
        } else if (same_letters(name, "Expect")) {
            if (same_letters(value, "100-continue")) parsed.expects_continue = true;
        } else if (same_letters(name, "Origin")) {
            parsed.from_web_page = true;
        } else if (same_letters(name, "Sec-Fetch-Site")) {
            parsed.from_web_page = parsed.from_web_page || !same_letters(value, "none");
        } else if (same_letters(name, TEST_MARK_HEADER)) {
            parsed.marked_test = value == "1";
        } else if (same_letters(name, CLOUD_MARK_HEADER)) {
            parsed.marked_cloud = value == "1";
        } else if (same_letters(name, "Connection")) {
            asked_to_close = asked_to_close || lists(value, "close");
            asked_to_keep = asked_to_keep || lists(value, "keep-alive");
        }
    }
    // Whatever follows the empty line was not delimited as this head.
    if (!head.empty()) return refused;
    // Both framings at once is the classic smuggling shape; and an HTTP/1.0
    // client cannot have chunked a body, so its framing is not to be trusted.
    if (chunked && (content_length || parsed.version == 10)) return refused;

    parsed.keep_alive = !asked_to_close && (parsed.version == 11 || asked_to_keep);
    if (chunked) {
        parsed.framing = BodyFraming::chunked;
    } else if (content_length && *content_length > 0) {
        parsed.framing = BodyFraming::length;
        parsed.content_length = *content_length;
    }
    result = parsed;
    return ParseStep::done(whole.size());
}

}  // namespace webhook_relay
