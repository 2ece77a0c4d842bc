#pragma once
// The update endpoint: which addresses are acceptable, and the request
// address made from a template.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "update/settings.hpp"

namespace zandori::update {

// Refuses an endpoint that is not https (plain http on a loopback host only
// when the settings allow it).
Result<void> check_endpoint_scheme(std::string_view endpoint, bool allow_loopback_http);

// Replaces {{current_version}}, {{target}}, {{arch}} and {{bundle_type}},
// each in its plain and its percent-encoded form.
std::string request_address(std::string_view endpoint, const UpdaterSettings& settings);

}  // namespace zandori::update
