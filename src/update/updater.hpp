#pragma once
// The self-updater: asks the update endpoint for a newer launcher, keeps what
// it found under a number (rid) for the page, downloads and verifies the
// package, and hands it to the launcher's own setup program.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "update/hand_off.hpp"
#include "update/http_client.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "update/settings.hpp"

namespace zandori::update {

struct RequestOptions {
    std::vector<Header> headers;
    std::optional<std::chrono::milliseconds> timeout;
};

// Receives the download's events in order:
//   {"event": "Started", "data": {"contentLength": <integer or null>}}  with the first piece
//   {"event": "Progress", "data": {"chunkLength": <integer>}}           for every piece
//   {"event": "Finished"}                                               after the last piece
using DownloadEvents = std::function<void(const nlohmann::ordered_json& message)>;

class Updater {
public:
    Updater(UpdaterSettings settings, minisign::PublicKey key, HandOffSteps steps);

    // null when no newer version is offered, else the update handle:
    // {"rid", "currentVersion", "version", "date", "body", "rawJson"} in this order.
    Result<nlohmann::ordered_json> check(const RequestOptions& options);

    // Fetches and verifies the package of a pending update and keeps it for
    // install. `options` replaces the check's headers and time limit.
    Result<void> download(std::uint32_t rid, const DownloadEvents& events,
                          const std::optional<RequestOptions>& options);

    // Starts the setup program with the downloaded package; with the real
    // hand-off steps the process ends on success.
    Result<void> install(std::uint32_t rid, RunningDownloads downloads = RunningDownloads::wait);

private:
    struct Pending {
        PackageRef package;
        RequestOptions options;
        std::optional<std::string> downloaded;  // verified package bytes
    };

    Result<nlohmann::ordered_json> check_endpoint(const std::string& endpoint, const RequestOptions& options);
    std::optional<Pending> pending(std::uint32_t rid);

    const UpdaterSettings settings_;
    const minisign::PublicKey key_;
    const HandOffSteps steps_;
    std::mutex lock_;  // checks and downloads run on workers of their own
    std::map<std::uint32_t, Pending> pending_;
    std::uint32_t next_rid_ = 1;
};

}  // namespace zandori::update
