#pragma once
// What a web view that asks the host for each request of the launcher's
// origin (WebView2) is answered: the embedded file the address names.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "embedded/embedded_files.hpp"

namespace zandori::shell {

struct EmbeddedResponse {
    std::string body;
    std::string_view content_type;
};

// The path inside the embedded files that `url` names: the part after the
// origin without its query or fragment, the start page for the origin's
// root. None for an address of any other origin.
std::optional<std::string> embedded_path(std::string_view url);

// The file `url` names, decompressed; none when there is no such file or
// the address is not of the launcher's origin.
std::optional<EmbeddedResponse> embedded_response(std::span<const embedded::File> files, std::string_view url);

}  // namespace zandori::shell
