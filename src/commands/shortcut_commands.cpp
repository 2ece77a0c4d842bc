/*
 * Registers the command that makes a desktop shortcut for an installed program. The handler checks
 * the slug and name first, resolves the slug to an executable in its install folder and requires
 * that file to exist. Only then does it ask for icon art and hand everything to the install layer.
 * The art source is moved into the registered handler, which keeps it for later calls.
 */
#include "commands/shortcut_commands.hpp"

#include <filesystem>

#include "base/args.hpp"
#include "install/desktop_shortcuts.hpp"
#include "registry/registry.hpp"

namespace zandori::commands {
namespace {

constexpr std::size_t longest_name = 128;

// Only a catalogue slug (lower-case letters, digits, hyphens) can be a link's program.
bool is_catalogue_slug(std::string_view slug) {
    if (slug.empty() || slug.size() > 64 || slug.front() == '-') return false;
    for (char c : slug) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

bool has_control_characters(std::string_view text) {
    for (char c : text) {
        // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed,
        // compare below 0x20 and get accented names refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    }
    return false;
}

Result<Answer> create_desktop_shortcut(const nlohmann::json& json, const IconArt& icon_art) {
    Args args("create_desktop_shortcut", json);
    auto slug = args.required_string("slug");
    if (!slug) return Error{slug.error()};
    auto name = args.required_string("name");
    if (!name) return Error{name.error()};
    if (!is_catalogue_slug(*slug)) return fail("Unknown tool \"" + *slug + "\"");
    if (name->empty() || name->size() > longest_name || has_control_characters(*name)) {
        return fail("shortcut name: 1 to " + std::to_string(longest_name) + " bytes without control characters");
    }

    auto records = registry::load_registry();
    auto record = records.find(*slug);
    // A slug without a registry record is passed on as null, so the lack of a record does not end
    // the command here.
    auto program = registry::executable_name(*slug, record == records.end() ? nullptr : &record->second);
    if (!program) return fail("Unknown tool \"" + *slug + "\"");
    auto dir = registry::install_dir(*slug);
    if (!dir) return Error{dir.error()};
    std::error_code ec;
    // With `ec` given, a failed lookup does not throw: it yields false and reads as not installed.
    if (!std::filesystem::exists(*dir / *program, ec)) return fail("\"" + *slug + "\" is not installed yet.");

    auto art = icon_art(*slug);
    auto made = install::create_desktop_shortcut(*slug, *name,
                                                 art ? std::optional<std::string_view>(*art) : std::nullopt);
    if (!made) return Error{made.error()};
    return Answer(nullptr);
}

}  // namespace

void register_shortcut_commands(CommandTable& table, IconArt icon_art) {
    table.add("create_desktop_shortcut", RunsOn::main_thread,
              [icon_art = std::move(icon_art)](const nlohmann::json& args, Context&) {
                  return create_desktop_shortcut(args, icon_art);
              });
}

}  // namespace zandori::commands
