#pragma once
// Header text read the same way on both sides of the relay: requests from
// senders and answers from games.
#include <string_view>

namespace webhook_relay {

// ASCII letters compared without case; the locale plays no part, so it
// cannot make two different names equal.
bool same_letters(std::string_view a, std::string_view b);

// Without the spaces and tabs around it.
std::string_view trimmed(std::string_view text);

// Whether a comma-separated value lists `token`, compared without case.
bool lists(std::string_view value, std::string_view token);

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace webhook_relay
