/*
 * Loads and stores the window settings as one JSON object. Reading falls back to defaults, while
 * writing reports failure through its Result.
 */
#include "shell/behaviour.hpp"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "logging/log.hpp"
#include "registry/registry.hpp"

namespace zandori::shell {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

bool flag(const json& document, const char* key) {
    auto found = document.find(key);
    // The type is tested first because get<bool>() throws on other types. A missing key or the
    // string "true" therefore reads as false, the default of each field.
    return found != document.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

Behaviour read_behaviour(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    json document = json::parse(text.str(), nullptr, false);
    // Malformed text parses to a discarded value, which is not an object either, so this test
    // covers both bad syntax and a wrong shape.
    if (!document.is_object()) {
        logging::warn("zandori::shell", file.string() + " is not a settings object; the defaults apply");
        return {};
    }
    return {flag(document, "close_to_tray"), flag(document, "minimize_on_game_start"),
            flag(document, "told_where_hidden")};
}

Result<void> write_behaviour(const fs::path& file, const Behaviour& behaviour) {
    json document = {{"close_to_tray", behaviour.close_to_tray},
                     {"minimize_on_game_start", behaviour.minimize_on_game_start},
                     {"told_where_hidden", behaviour.told_where_hidden}};
    return registry::write_atomically(file, document.dump(2) + "\n");
}

}  // namespace zandori::shell
