#pragma once
// install_tool: fetch a program's package, unpack it or run its setup program
// into the program's install directory, and record it.
#include <optional>
#include <string>

#include "base/events.hpp"
#include "base/result.hpp"
#include "install/download.hpp"
#include "install/progress.hpp"
#include "install/space_check.hpp"

namespace zandori::install {

struct InstallRequest {
    std::string slug;
    std::string version;
    std::string url;
    std::optional<std::string> entrypoint;
    std::optional<std::string> archive_type;  // exactly "zip" selects the zip route
    std::optional<std::string> sha256;        // hex digest the package must have

    bool operator==(const InstallRequest&) const = default;
};

// Sends "download" events while fetching, then "install" and, once the record
// is written, "done". Every refusal of the request's form comes before any
// file or network access; a package the disk cannot hold is refused once its
// size is announced, or, when it is not, before it is unpacked. While the
// package downloads, pause_download, resume_download and cancel_download
// reach it by its slug; a cancelled install removes what it made and fails
// with "install cancelled".
Result<void> install_tool(const InstallRequest& request, EventEmitter& events, const Clock& clock,
                          const FreeSpaceReading& free_space, const DownloadRules& rules = {});
// With the system's free space and the user's speed limit.
Result<void> install_tool(const InstallRequest& request, EventEmitter& events, const Clock& clock);

}  // namespace zandori::install
