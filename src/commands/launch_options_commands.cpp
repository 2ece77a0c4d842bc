/*
 * Answers three page commands about the launch options a program is started with. Get reads the
 * kept text and splits it into arguments, set hands a new text to the store, and split parses the
 * text it is given without naming a program. The two that do name one pass its slug through the
 * same check before the store is reached. A failure at any step ends the command with that step's
 * error.
 */
#include "base/args.hpp"
#include "commands/launch_options.hpp"
#include "commands/launcher_commands.hpp"
#include "registry/registry.hpp"

namespace zandori::commands {
namespace {

Answer options_answer(std::string_view text, const std::vector<std::string>& args) {
    return Answer{{"text", std::string(text)}, {"args", args}};
}

Result<std::string> program_slug(std::string_view command, const nlohmann::json& args) {
    auto slug = Args(command, args).required_string("slug");
    if (!slug) return slug;
    if (!registry::is_safe_slug(*slug)) return fail("Unknown tool \"" + *slug + "\"");
    return slug;
}

}  // namespace

Result<Answer> launch_options_get(const nlohmann::json& args, Context&) {
    auto slug = program_slug("launch_options.get", args);
    if (!slug) return Error{slug.error()};
    auto text = stored_launch_options(*slug);
    auto split = split_launch_options(text);
    // A kept text that does not split fails the whole command: the page gets the error, not the
    // raw text.
    if (!split) return Error{split.error()};
    return options_answer(text, *split);
}

Result<Answer> launch_options_set(const nlohmann::json& args, Context&) {
    auto slug = program_slug("launch_options.set", args);
    if (!slug) return Error{slug.error()};
    auto text = Args("launch_options.set", args).required_string("text");
    if (!text) return Error{text.error()};
    auto stored = store_launch_options(*slug, *text);
    if (!stored) return Error{stored.error()};
    // When the store gives back no arguments, the answer carries an empty text in place of the one
    // sent, so that text and args agree.
    return options_answer(stored->empty() ? std::string() : *text, *stored);
}

Result<Answer> launch_options_split(const nlohmann::json& args, Context&) {
    auto text = Args("launch_options.split", args).required_string("text");
    if (!text) return Error{text.error()};
    auto split = split_launch_options(*text);
    if (!split) return Error{split.error()};
    return Answer(*split);
}

}  // namespace zandori::commands
