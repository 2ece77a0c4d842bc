#include "commands/opener_rules.hpp"

#include <system_error>

#include "base/address.hpp"

namespace zandori::app {
namespace fs = std::filesystem;

Result<void> check_url_to_open(std::string_view url) {
    if (opens_externally(url)) return {};
    return fail("refused to open \"" + std::string(url) + "\": only http, https, mailto and tel addresses are opened");
}

Result<void> check_item_to_reveal(const fs::path& app_data, const fs::path& item) {
    auto refused = [&] {
        return fail("refused to reveal \"" + item.string() + "\": only files in the app data folder are revealed");
    };
    if (!item.is_absolute()) return refused();
    std::error_code ec;
    // Links are followed first: a link inside the folder may point anywhere.
    // The item must exist: a tail that does not is kept as written, so
    // "<file>/x" would pass as inside while the file manager, handed the
    // folder of the item, opens the file itself.
    const fs::path folder = fs::canonical(app_data, ec);
    if (ec) return refused();
    const fs::path resolved = fs::canonical(item, ec);
    if (ec) return refused();
    const fs::path inside = resolved.lexically_relative(folder);
    if (inside.empty() || inside == "." || *inside.begin() == "..") return refused();
    // Windows reads "<file>\..\x" by its text alone, so every step on the way
    // is checked to be a folder on every system.
    for (fs::path step = item.parent_path(); step.has_relative_path(); step = step.parent_path()) {
        if (!fs::is_directory(step, ec)) return refused();
    }
    return {};
}

}  // namespace zandori::app
