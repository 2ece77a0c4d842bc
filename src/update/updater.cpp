/*
 * Looks for a newer launcher, fetches its package and passes it on to the setup step. check walks
 * the endpoints and files an offer that beats the running version in pending_ under a fresh rid.
 * The page then calls download and install with that rid, in this order, since install refuses a
 * rid whose bytes have not been stored. Package bytes enter pending_ only after their signature
 * verified. lock_ guards pending_ and next_rid_ and is held just for the map access, not during
 * requests or event callbacks; settings, key and steps are const and need no lock.
 */
#include "update/updater.hpp"

#include "logging/log.hpp"
#include "update/endpoint.hpp"
#include "update/package.hpp"

namespace zandori::update {
using nlohmann::ordered_json;

namespace {

constexpr std::string_view log_target = "zandori::update";

std::string update_not_found(std::uint32_t rid) { return "no pending update with rid " + std::to_string(rid); }

// Whole multiples of 1 MiB are shortened and the rest stay exact: 536870912 gives "512 MiB",
// 1000000 gives "1000000 bytes".
std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    if (bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

Updater::Updater(UpdaterSettings settings, minisign::PublicKey key, HandOffSteps steps)
    : settings_(std::move(settings)), key_(key), steps_(std::move(steps)) {}

Result<ordered_json> Updater::check(const RequestOptions& options) {
    if (settings_.endpoints.empty()) return fail("Updater does not have any endpoints set.");
    // The addresses are all checked before the first request goes out, so one refused scheme fails
    // the whole check even if an earlier endpoint could have answered.
    for (const auto& endpoint : settings_.endpoints) {
        if (auto scheme = check_endpoint_scheme(endpoint, settings_.allow_loopback_http); !scheme) {
            return Error{scheme.error()};
        }
    }
    // Endpoints are tried in order; the last one's failure is the answer.
    Result<ordered_json> answer = fail("Updater does not have any endpoints set.");
    for (const auto& endpoint : settings_.endpoints) {
        answer = check_endpoint(endpoint, options);
        // A null answer (nothing newer) is a success too and ends the search; only a failed
        // endpoint leads on to the next one.
        if (answer) return answer;
    }
    return answer;
}

Result<ordered_json> Updater::check_endpoint(const std::string& endpoint, const RequestOptions& options) {
    Request request{request_address(endpoint, settings_), options.headers, "application/json", options.timeout,
                    std::nullopt};
    logging::debug(log_target, "checking for updates at " + request.url);
    auto response = http_get(request);
    if (!response) {
        logging::error(log_target, response.error());
        return Error{response.error()};
    }
    // Tested before the range below, because 204 lies inside it but brings no body to parse.
    if (response->status == 204) {
        logging::debug(log_target, "update endpoint returned 204 No Content");
        return ordered_json(nullptr);
    }
    if (response->status < 200 || response->status > 299) {
        logging::error(log_target, "update endpoint did not respond with a successful status code");
        return fail("Could not fetch a valid release JSON from the remote");
    }
    ordered_json body;
    try {
        body = ordered_json::parse(response->body);
    } catch (const std::exception& e) {
        logging::error(log_target, std::string("error decoding response body: ") + e.what());
        return fail(std::string("error decoding response body: ") + e.what());
    }
    logging::debug(log_target, "update response: " + body.dump());
    auto manifest = parse_manifest(body);
    if (!manifest) {
        logging::error(log_target, "failed to deserialize update response: " + manifest.error());
        return Error{manifest.error()};
    }
    auto current = parse_version(settings_.current_version);
    if (!current) return fail("invalid current version " + settings_.current_version + ": " + current.error());
    // Equal and older versions count as no update, and build metadata does not matter: 1.2.0+5 is
    // not offered to 1.2.0. The package is looked up after this, so a manifest without one for
    // this platform is an error only when its version is newer.
    if (precedence(manifest->version, *current) != std::strong_ordering::greater) {
        logging::debug(log_target, "no newer version offered (" + manifest->version.text() + ")");
        return ordered_json(nullptr);
    }
    auto package = package_for(*manifest, platform_keys(settings_.target_os, settings_.arch, settings_.package_kind));
    if (!package) {
        logging::error(log_target, package.error());
        return Error{package.error()};
    }

    std::uint32_t rid;
    {
        // Each offer gets a rid of its own, even for a version found before, so an earlier handle
        // keeps its package and options.
        std::lock_guard guard(lock_);
        rid = next_rid_++;
        pending_[rid] = Pending{*package, options, std::nullopt};
    }
    logging::info(log_target, "update " + manifest->version.text() + " found at " + package->url);
    ordered_json handle;
    handle["rid"] = rid;
    handle["currentVersion"] = settings_.current_version;
    handle["version"] = manifest->version.text();
    handle["date"] = manifest->pub_date ? ordered_json(*manifest->pub_date) : ordered_json(nullptr);
    handle["body"] = manifest->notes ? ordered_json(*manifest->notes) : ordered_json(nullptr);
    handle["rawJson"] = body;
    return handle;
}

// Answers a copy, so a caller can work on it for as long as a download takes, with neither the
// lock nor a reference into the map.
std::optional<Updater::Pending> Updater::pending(std::uint32_t rid) {
    std::lock_guard guard(lock_);
    auto it = pending_.find(rid);
    if (it == pending_.end()) return std::nullopt;
    return it->second;
}

Result<void> Updater::download(std::uint32_t rid, const DownloadEvents& events,
                               const std::optional<RequestOptions>& options) {
    auto update = pending(rid);
    if (!update) return fail(update_not_found(rid));
    // Given options replace the stored ones as a whole: when just a timeout is given, the headers
    // of the check are not sent.
    const RequestOptions& use = options ? *options : update->options;
    Request request{update->package.url, use.headers, "application/octet-stream", use.timeout,
                    settings_.download_stall_limit};
    logging::debug(log_target, "downloading the update from " + request.url);

    const std::uint64_t limit = settings_.package_size_limit;
    std::string bytes;
    bool started = false;
    bool too_large = false;
    PieceSink sink = [&](std::string_view piece, std::optional<std::uint64_t> content_length) {
        // bytes never grows past limit, so the subtraction cannot wrap. With a limit of 1000 and
        // 900 bytes held, a piece of 100 is taken and one of 101 refused. An announced length
        // above the limit ends the transfer at its first piece, before anything is kept.
        if ((content_length && *content_length > limit) || piece.size() > limit - bytes.size()) {
            too_large = true;
            return false;
        }
        if (!started) {
            started = true;
            ordered_json data;
            data["contentLength"] = content_length ? ordered_json(*content_length) : ordered_json(nullptr);
            events(ordered_json{{"event", "Started"}, {"data", data}});
        }
        bytes.append(piece);
        events(ordered_json{{"event", "Progress"}, {"data", {{"chunkLength", piece.size()}}}});
        return true;
    };
    auto response = http_get(request, &sink);
    // Tested before the response, so the size is given as the reason whatever http_get made of the
    // stopped transfer.
    if (too_large) {
        std::string text = "Download request failed: the package is larger than " + size_text(limit);
        logging::error(log_target, text);
        return fail(text);
    }
    if (!response) {
        std::string text = "Download request failed: " + response.error();
        logging::error(log_target, text);
        return fail(text);
    }
    if (response->status < 200 || response->status > 299) {
        std::string text = "Download request failed with status: " + status_text(response->status);
        logging::error(log_target, text);
        return fail(text);
    }
    // Sent before the signature is checked: the result of download, not this event, tells whether
    // the package was accepted.
    events(ordered_json{{"event", "Finished"}});
    logging::debug(log_target, "downloaded " + std::to_string(bytes.size()) + " bytes; verifying the signature");

    if (auto verified = minisign::verify(key_, bytes, update->package.signature); !verified) {
        logging::error(log_target, "update signature rejected: " + verified.error());
        return Error{verified.error()};
    }
    // The entry is looked up again because update is a copy and the lock was free during the
    // transfer. A repeated download replaces the stored bytes.
    std::lock_guard guard(lock_);
    if (auto it = pending_.find(rid); it != pending_.end()) it->second.downloaded = std::move(bytes);
    return {};
}

Result<void> Updater::install(std::uint32_t rid, RunningDownloads downloads) {
    auto update = pending(rid);
    if (!update) return fail(update_not_found(rid));
    if (!update->downloaded) return fail("the update with rid " + std::to_string(rid) + " has not been downloaded");
    // Moves the bytes out of the local copy only; pending_ keeps its own, so a failed install can
    // be tried again without a new download.
    auto package = identify_package(std::move(*update->downloaded), settings_.target_os);
    if (!package) {
        logging::error(log_target, package.error());
        return Error{package.error()};
    }
    return hand_off(*package, settings_.install_mode, steps_, downloads);
}

}  // namespace zandori::update
