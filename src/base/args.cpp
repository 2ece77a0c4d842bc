#include "commands/args.hpp"

namespace zandori::commands {
using nlohmann::json;

namespace {

std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return "boolean `" + value.dump() + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
        case json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case json::value_t::string: return "string " + value.dump();
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        default: return "value";
    }
}

}  // namespace

std::string type_mismatch(const json& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

Args::Args(std::string_view command, const json& object) : command_(command), object_(object) {}

const json* Args::find(std::string_view key) const {
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

Error Args::invalid(std::string_view key, const std::string& description) const {
    return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + description);
}

Result<std::string> Args::required_string(std::string_view key) const {
    const json* value = find(key);
    if (!value) {
        return invalid(key, "command " + command_ + " missing required key " + std::string(key));
    }
    if (!value->is_string()) return invalid(key, type_mismatch(*value, "a string"));
    return value->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
    const json* value = find(key);
    if (!value || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return invalid(key, type_mismatch(*value, "a string"));
    return std::optional<std::string>{value->get<std::string>()};
}

}  // namespace zandori::commands
