#pragma once
// The update manifest answered by the update endpoint, and the choice of the
// package for this launcher among its platforms.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "update/semver.hpp"

namespace zandori::update {

struct PackageRef {
    std::string url;
    std::string signature;  // base64 of the minisign signature file
};

struct Manifest {
    Version version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // normalised RFC 3339
    // Exactly one of the two is set: per-platform packages, or one for all.
    std::optional<std::map<std::string, PackageRef>> platforms;
    std::optional<PackageRef> package;
};

// The error is the manifest fault, e.g. "missing field `version`" or
// "the `url` field was not set on the updater response".
Result<Manifest> parse_manifest(const nlohmann::ordered_json& body);

// "<os>-<arch>-<kind>" then "<os>-<arch>"; only the latter without a kind.
std::vector<std::string> platform_keys(const std::string& os, const std::string& arch, const std::string& kind);

// The package under the first key present, or the top-level one.
Result<PackageRef> package_for(const Manifest& manifest, const std::vector<std::string>& keys);

}  // namespace zandori::update
