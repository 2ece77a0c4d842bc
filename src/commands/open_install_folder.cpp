#include <system_error>

#include "base/folders.hpp"
#include "commands/opener_rules.hpp"
#include "base/args.hpp"
#include "commands/manage_commands.hpp"
#include "platform/platform.hpp"
#include "registry/registry.hpp"

namespace zandori::commands {
namespace {

namespace fs = std::filesystem;

// The file manager shows the folder of the item it reveals: an item inside
// the install folder opens the install folder itself, with the program's
// executable (or the folder holding it) picked out where the system does that.
fs::path item_to_reveal(std::string_view slug, const fs::path& dir) {
    auto records = registry::load_registry();
    auto record = records.find(slug);
    auto name = registry::executable_name(slug, record == records.end() ? nullptr : &record->second);
    std::error_code ec;
    if (name) {
        fs::path first = dir / *fs::path(*name).begin();
        if (fs::exists(first, ec)) return first;
    }
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) return it->path();
    return dir;
}

}  // namespace

Result<Answer> open_install_folder(const nlohmann::json& args, Context&) {
    auto slug = Args("open_install_folder", args).required_string("slug");
    if (!slug) return Error{slug.error()};
    auto dir = registry::install_dir(*slug);
    if (!dir) return Error{dir.error()};
    std::error_code ec;
    if (!fs::is_directory(*dir, ec)) return fail("\"" + *slug + "\" is not installed.");
    auto app_data = app_data_dir();
    if (!app_data) return Error{app_data.error()};
    fs::path item = item_to_reveal(*slug, *dir);
    if (auto allowed = app::check_item_to_reveal(*app_data, item); !allowed) return Error{allowed.error()};
    if (auto shown = platform::reveal_in_folder(item); !shown) return Error{shown.error()};
    return Answer(nullptr);
}

}  // namespace zandori::commands
