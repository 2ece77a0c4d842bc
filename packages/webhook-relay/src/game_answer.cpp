/*
 * Finds the end of an answer's head in the bytes received so far, then reads the status from the
 * complete head and decides whether the connection can be used again. The second step expects a
 * whole head and never asks for more. Doubtful headers don't fail the parse: the status still
 * counts, and only reuse is given up.
 */
#include "game_answer.hpp"

#include "header_text.hpp"

namespace webhook_relay {

ParseStep answer_head_end(std::string_view received) {
    for (std::size_t line_start = 0;;) {
        const auto line_end = received.find('\n', line_start);
        if (line_end == std::string_view::npos) return ParseStep::need_more();
        const auto line = received.substr(line_start, line_end - line_start);
        // An empty very first line does not end the head; it is left to fail as a status line.
        if (line_start > 0 && (line.empty() || line == "\r")) return ParseStep::done(line_end + 1);
        line_start = line_end + 1;
    }
}

ParseStep parse_answer_head(const std::string_view whole, AnswerHead& result) {
    std::string_view head = whole;
    auto next_line = [&head] {
        const auto end = head.find('\n');
        auto line = head.substr(0, end);
        // Without a final newline the rest counts as the last line; the next call then yields an
        // empty one, which ends the header loop.
        head.remove_prefix(end == std::string_view::npos ? head.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };

    // "HTTP/1.1 200 OK": the reason phrase may be empty or missing.
    const auto status_line = next_line();
    // The length test comes first because the indexes run up to 11; "HTTP/1.1 200" is exactly 12
    // characters.
    if (status_line.size() < 12 || !status_line.starts_with("HTTP/1.") || !is_digit(status_line[7]) ||
        status_line[8] != ' ' || !is_digit(status_line[9]) || !is_digit(status_line[10]) ||
        !is_digit(status_line[11]) || (status_line.size() > 12 && status_line[12] != ' ')) {
        return ParseStep::error();
    }
    const unsigned status =
        static_cast<unsigned>((status_line[9] - '0') * 100 + (status_line[10] - '0') * 10 + (status_line[11] - '0'));
    const bool http_1_0 = status_line[7] == '0';
    bool asked_to_close = false;
    bool asked_to_keep = false;
    // These statuses carry no body, so they need no Content-Length to be reusable.
    bool framing_known = status < 200 || status == 204 || status == 304;
    bool framing_odd = false;

    for (auto line = next_line(); !line.empty(); line = next_line()) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos || line.front() == ' ' || line.front() == '\t') {
            framing_odd = true;
            continue;
        }
        const auto name = line.substr(0, colon);
        const auto value = trimmed(line.substr(colon + 1));
        if (same_letters(name, "Connection")) {
            asked_to_close = asked_to_close || lists(value, "close");
            asked_to_keep = asked_to_keep || lists(value, "keep-alive");
        } else if (same_letters(name, "Content-Length")) {
            // An unread body would be taken for the start of the next answer. A later "0" does not
            // clear the mark.
            if (value != "0") framing_odd = true;
            framing_known = true;
        } else if (same_letters(name, "Transfer-Encoding")) {
            framing_odd = true;
        }
    }
    // "close" wins over "keep-alive", and HTTP/1.0 has to ask for keeping.
    const bool keep_alive = !asked_to_close && (!http_1_0 || asked_to_keep);
    result = AnswerHead{status, keep_alive && framing_known && !framing_odd};
    return ParseStep::done(whole.size());
}

}  // namespace webhook_relay
