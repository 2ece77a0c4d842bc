/*
 * Connects the page's download commands to the install functions. The three that act on one
 * program share on_slug, and the two for the speed limit have handlers of their own. Where there
 * is nothing to report, success is answered as null.
 */
#include "commands/download_commands.hpp"

#include "base/args.hpp"
#include "install/download_control.hpp"
#include "install/download_limit.hpp"

namespace zandori::commands {
namespace {

using nlohmann::json;

// Builds a handler that decodes the slug and passes it to `act`. The name is copied into the
// closure because the handler outlives this call.
Handler on_slug(std::string_view command, Result<void> (*act)(std::string_view slug)) {
    return [command = std::string(command), act](const json& args, Context&) -> Result<Answer> {
        auto slug = Args(command, args).required_string("slug");
        if (!slug) return Error{slug.error()};
        if (auto done = act(*slug); !done) return Error{done.error()};
        return Answer(nullptr);
    };
}

Result<Answer> get_limit(const json&, Context&) { return Answer(install::download_limit()); }

Result<Answer> set_limit(const json& args, Context&) {
    // Negative and fractional numbers fail here, before the stored limit is touched.
    auto bytes_per_second = Args("download_limit.set", args).required_u64("bytesPerSecond");
    if (!bytes_per_second) return Error{bytes_per_second.error()};
    if (auto saved = install::set_download_limit(*bytes_per_second); !saved) return Error{saved.error()};
    return Answer(nullptr);
}

}  // namespace

void register_download_commands(CommandTable& table) {
    // The name is given twice, once for the table and once for argument errors; keep both the
    // same.
    table.add("pause_download", RunsOn::main_thread, on_slug("pause_download", install::pause_download));
    table.add("resume_download", RunsOn::main_thread, on_slug("resume_download", install::resume_download));
    table.add("cancel_install", RunsOn::main_thread, on_slug("cancel_install", install::cancel_download));
    table.add("download_limit.get", RunsOn::main_thread, get_limit);
    // Writes a small file.
    table.add("download_limit.set", RunsOn::worker, set_limit);
}

}  // namespace zandori::commands
