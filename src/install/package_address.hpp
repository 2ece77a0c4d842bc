#pragma once
#include <string>

namespace zandori::install {

// Packages travel over https only; plain http is allowed to a loopback
// address, where the local backend and tests serve them.
bool allowed_package_address(const std::string& url);

// The address a redirect's Location leads to from `base`; empty when unusable.
std::string resolve_location(const std::string& base, const std::string& location);

}  // namespace zandori::install
