#pragma once
// Fetches a program's package into memory with libcurl, reporting progress as
// "download" events of install-progress.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/events.hpp"
#include "base/result.hpp"
#include "install/progress.hpp"

namespace zandori::install {

using Package = std::vector<unsigned char>;

// Called with the final response's announced size before any of its body is
// read; a failure ends the transfer with its text.
using AnnouncedSizeCheck = std::function<Result<void>(std::uint64_t announced_bytes)>;

// Errors begin "download failed: " (nothing usable arrived: refused address,
// connection, TLS, status 400 or more) or "download read failed: " (the body
// broke off), or are the size check's own. No event is sent before the final
// response's headers, nor after a size check that fails.
Result<Package> fetch_package(std::string_view slug, const std::string& url, EventEmitter& events, const Clock& clock,
                              const AnnouncedSizeCheck& check_announced = {});

}  // namespace zandori::install
