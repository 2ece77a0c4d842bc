#include <filesystem>

#include "base/args.hpp"
#include "commands/launch_options.hpp"
#include "commands/launcher_commands.hpp"
#include "platform/platform.hpp"
#include "registry/registry.hpp"

namespace zandori::commands {

Result<Answer> launch_tool(const nlohmann::json& args, Context&) {
    auto slug = Args("launch_tool", args).required_string("slug");
    if (!slug) return Error{slug.error()};

    auto registry = registry::load_registry();
    auto record = registry.find(*slug);
    auto name = registry::executable_name(*slug, record == registry.end() ? nullptr : &record->second);
    if (!name) return fail("Unknown tool \"" + *slug + "\"");

    auto dir = registry::install_dir(*slug);
    if (!dir) return Error{dir.error()};

    auto program = *dir / *name;
    std::error_code ec;
    if (!std::filesystem::exists(program, ec)) return fail("\"" + *slug + "\" is not installed yet.");

    // The user's own options for this program, read from where the page keeps
    // them: the same for Play, a link and a desktop shortcut, which carry none.
    auto options = split_launch_options(stored_launch_options(*slug));
    if (!options) return fail("Could not launch \"" + *slug + "\": " + options.error());

    if (auto started = platform::spawn_detached(program, *options, *dir); !started) {
        return fail("Could not launch \"" + *slug + "\": " + started.error());
    }
    return Answer(nullptr);
}

}  // namespace zandori::commands
