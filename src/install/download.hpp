#pragma once
// Fetches a program's package into memory with libcurl, reporting progress as
// "download" events of install-progress.
#include <string>
#include <string_view>
#include <vector>

#include "base/events.hpp"
#include "base/result.hpp"
#include "install/progress.hpp"

namespace zandori::install {

using Package = std::vector<unsigned char>;

// Errors begin "download failed: " (nothing usable arrived: refused address,
// connection, TLS, status 400 or more) or "download read failed: " (the body
// broke off). No event is sent before the final response's headers.
Result<Package> fetch_package(std::string_view slug, const std::string& url, EventEmitter& events,
                              const Clock& clock);

}  // namespace zandori::install
