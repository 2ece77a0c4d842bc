/*
 * Looks up the version recorded for the slug in the request and answers null, not an error, when
 * there is none.
 */
#include "base/args.hpp"
#include "commands/launcher_commands.hpp"
#include "registry/registry.hpp"

namespace zandori::commands {

Result<Answer> tool_installed_version(const nlohmann::json& args, Context&) {
    auto slug = Args("tool_installed_version", args).required_string("slug");
    if (!slug) return Error{slug.error()};
    auto version = registry::tool_installed_version(*slug);
    if (!version) return Answer(nullptr);
    return Answer(*version);
}

}  // namespace zandori::commands
