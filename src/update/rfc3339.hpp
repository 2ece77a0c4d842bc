#pragma once
// RFC 3339 date-times: read and written again in the canonical form.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace zandori::update {

// "2026-03-01t10:00:00.500+00:00" -> "2026-03-01T10:00:00.5Z": upper-case T,
// fraction without trailing zeros, a zero offset as "Z". The error is the reason.
Result<std::string> normalise_rfc3339(std::string_view text);

}  // namespace zandori::update
