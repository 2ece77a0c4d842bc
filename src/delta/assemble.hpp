#pragma once
// Builds the version to install in a staging folder from a plan: files an
// installed file already holds are hard-linked (copied where the file system
// refuses links or the executable bit differs), blocks are read from
// installed files, and the rest is decoded from the bytes fetched from the
// new zip. Every file is then checked against the manifest.
#include <filesystem>
#include <functional>
#include <span>

#include "base/result.hpp"
#include "delta/manifest.hpp"
#include "delta/plan.hpp"

namespace zandori::delta {

// The bytes of one range of the new zip, lying inside one of the plan's fetches.
using FetchedBytes = std::function<Result<std::span<const unsigned char>>(const ZipRange&)>;

struct Assembled {
    std::uint64_t linked_files = 0;  // taken from disk without a copy
    std::uint64_t copied_bytes = 0;  // read from installed files and written again
};

// `staging` must be empty or missing. On failure the staging folder holds a
// partial version and the installed one is untouched.
Result<Assembled> assemble(const Manifest& next, const Plan& plan, const std::filesystem::path& install_dir,
                           const std::filesystem::path& staging, const FetchedBytes& fetched);

}  // namespace zandori::delta
