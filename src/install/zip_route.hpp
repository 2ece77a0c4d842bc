#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "base/result.hpp"
#include "install/package.hpp"

namespace zandori::install {

// Unpacks the archive beside the install directory, checks the entrypoint
// there, then calls `check_package` and, once it passed, switches the folder
// in and calls `record`. The check comes after the unpacking so that the
// package's digest can still be computing meanwhile; when both fail, the
// check's failure is the one reported, as the likelier cause. Any failure,
// `record`'s included, leaves the previous version in place; the previous
// version is removed only once `record` has succeeded. Runs only once the
// package has arrived whole.
Result<void> install_from_zip(const Package& package, const std::filesystem::path& dir, const std::string& entrypoint,
                              const std::string& version, const std::function<Result<void>()>& check_package,
                              const std::function<Result<void>()>& record);

}  // namespace zandori::install
