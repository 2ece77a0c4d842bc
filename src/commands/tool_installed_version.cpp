#include "commands/args.hpp"
#include "commands/launcher_commands.hpp"
#include "registry/registry.hpp"

namespace zandori::commands {

Result<nlohmann::json> tool_installed_version(const nlohmann::json& args, Context&) {
    auto slug = Args("tool_installed_version", args).required_string("slug");
    if (!slug) return Error{slug.error()};
    auto version = registry::tool_installed_version(*slug);
    if (!version) return nlohmann::json(nullptr);
    return nlohmann::json(*version);
}

}  // namespace zandori::commands
