/*
 * Turns a requested address into an embedded file's bytes and content type, giving up with an
 * empty optional at the first step that fails.
 */
#include "shell/embedded_response.hpp"

#include "base/config.hpp"
#include "shell/page_policy.hpp"
#include "shell/shell.hpp"

namespace zandori::shell {

std::optional<std::string> embedded_path(std::string_view url) {
    if (!is_own_page(url)) return std::nullopt;
    // The + 1 skips the slash after the origin, so "/app.js?v=2" ends up as "app.js" once the
    // query is cut.
    std::string_view path = url.substr(origin.size() + 1);
    path = path.substr(0, path.find_first_of("?#"));
    if (path.empty()) return std::string(config::start_page);
    return std::string(path);
}

std::optional<EmbeddedResponse> embedded_response(std::span<const embedded::File> files, std::string_view url) {
    auto path = embedded_path(url);
    if (!path) return std::nullopt;
    const embedded::File* file = embedded::find(files, *path);
    if (!file) return std::nullopt;
    auto body = embedded::decompress(*file);
    if (!body) return std::nullopt;
    return EmbeddedResponse{std::move(*body), embedded::mime_type(*path)};
}

}  // namespace zandori::shell
