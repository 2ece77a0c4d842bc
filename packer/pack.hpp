#pragma once
// Packs a folder into `<slug>-<version>.zip` and its manifest
// `<slug>-<version>.manifest.json`: the same folder gives the same bytes.
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace zandori::packer {

struct PackRequest {
    std::filesystem::path folder;
    std::string slug;
    std::string version;
    std::filesystem::path out;
};

struct Packed {
    std::filesystem::path zip;
    std::filesystem::path manifest;
    std::uint64_t zip_size = 0;
    std::string zip_sha256;
    std::string manifest_sha256;
};

Result<Packed> pack(const PackRequest& request);

// The catalogue fields a maker enters for the version, as JSON.
std::string catalogue_fields(const Packed& packed);

}  // namespace zandori::packer
