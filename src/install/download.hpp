#pragma once
// Fetches a program's package with libcurl, reporting progress as "download"
// events of install-progress. A connection that breaks, closes early or goes
// silent is taken up again from the byte reached, when the server can prove
// the package is still the same one.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/events.hpp"
#include "base/result.hpp"
#include "install/download_control.hpp"
#include "install/package.hpp"
#include "install/progress.hpp"

namespace zandori::install {

// Called with the final response's announced size before any of its body is
// read; a failure ends the transfer with its text.
using AnnouncedSizeCheck = std::function<Result<void>(std::uint64_t announced_bytes)>;

struct DownloadRules {
    std::uint64_t memory_bound = default_memory_bound;
    // A connection on which nothing arrived for this long counts as broken.
    std::chrono::milliseconds stall_limit{30000};
    // One wait before each new try after a broken connection: five tries more
    // over half a minute outlast a router's restart.
    std::vector<std::chrono::milliseconds> retry_waits{std::chrono::seconds(1), std::chrono::seconds(2),
                                                       std::chrono::seconds(4), std::chrono::seconds(8),
                                                       std::chrono::seconds(16)};
    // A try that brought this much renews them: a long download on a flaky
    // line fails only when the line stops carrying anything.
    std::uint64_t bytes_that_renew_tries = std::uint64_t(1) << 20;
    // Bytes per second, 0 for none; asked as the download goes.
    std::function<std::uint64_t()> speed_limit{};
};

// Errors begin "download failed: " (nothing usable arrived: refused address,
// connection, TLS, status 400 or more), "download read failed: " (the body
// broke off, and the tries to take it up again were used up or could not
// be made) or are the size check's own; a cancelled download fails with
// "install cancelled". No event is sent before the final response's
// headers, nor after a size check that fails. A pause sends one "paused"
// event; a start-over against a package of another size one "restarted"
// event, with 0 bytes and the new total.
Result<Package> fetch_package(std::string_view slug, const std::string& url, EventEmitter& events, const Clock& clock,
                              const AnnouncedSizeCheck& check_announced = {}, const DownloadRules& rules = {},
                              DownloadControl* control = nullptr);

}  // namespace zandori::install
