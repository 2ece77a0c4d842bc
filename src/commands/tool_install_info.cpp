/*
 * Reports on one installed tool by joining its registry record with what is on disk: the recorded
 * version, whether its executable exists, and the measured size of its folder. A tool without a
 * record answers null.
 */
#include <system_error>

#include "base/args.hpp"
#include "commands/manage_commands.hpp"
#include "install/installed_size.hpp"
#include "registry/registry.hpp"

namespace zandori::commands {

Result<Answer> tool_install_info(const nlohmann::json& args, Context&) {
    auto slug = Args("tool_install_info", args).required_string("slug");
    if (!slug) return Error{slug.error()};
    auto dir = registry::install_dir(*slug);
    if (!dir) return Error{dir.error()};
    auto records = registry::load_registry();
    auto record = records.find(*slug);
    if (record == records.end()) return Answer(nullptr);
    auto name = registry::executable_name(*slug, &record->second);
    std::error_code ec;
    // `name` is tested first because it may be empty; a lookup error counts as absent.
    const bool entrypoint_present = name && std::filesystem::exists(*dir / *name, ec);
    return Answer{{"version", record->second.version},
                  {"entrypointPresent", entrypoint_present},
                  {"sizeBytes", install::installed_size(*dir)}};
}

}  // namespace zandori::commands
