/*
 * Works on views into the caller's text, copying nothing; lists cuts a value at its commas and
 * puts each piece through trimmed and same_letters.
 */
#include "header_text.hpp"

#include <algorithm>

namespace webhook_relay {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool same_letters(std::string_view a, std::string_view b) {
    // Sizes go first: std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool lists(std::string_view value, std::string_view token) {
    for (;;) {
        const auto comma = value.find(',');
        // Without a comma, substr takes all that is left, so the last piece is tested before the
        // loop gives up.
        if (same_letters(trimmed(value.substr(0, comma)), token)) return true;
        if (comma == std::string_view::npos) return false;
        value.remove_prefix(comma + 1);
    }
}

}  // namespace webhook_relay
