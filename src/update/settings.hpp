#pragma once
// The self-updater's settings, compiled into the launcher. Tests build their
// own to point at loopback endpoints and keys made at test time.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zandori::update {

enum class InstallMode { passive, quiet, basic_ui };

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // address templates, tried in order
    std::string pubkey;                  // base64 of the minisign public-key file
    InstallMode install_mode = InstallMode::passive;
    std::string current_version;  // the running launcher's version
    std::string target_os;        // "linux" or "windows"
    std::string arch;             // "x86_64"
    std::string package_kind;     // recorded when packaged; empty when none
    // Plain http is refused except on loopback hosts, and only when this is set
    // (local backend, tests): the signature protects the package, but a check
    // answer over plain http could still be replayed or withheld.
    bool allow_loopback_http = false;
    // A package download fails once no byte arrived for this long; a slow
    // one that keeps coming is never cut.
    std::chrono::milliseconds download_stall_limit = std::chrono::seconds(30);
    // The largest package taken, far above any launcher package (tens of
    // MiB): an endless or oversized body fails before memory runs out.
    std::uint64_t package_size_limit = std::uint64_t{512} << 20;
};

UpdaterSettings compiled_settings();

}  // namespace zandori::update
