/*
 * Turns the members of a command's JSON arguments into typed values, or into an error that names
 * the key and the command. The readers look a key up through find and test its JSON type before
 * converting, so a number written as a string is refused where a number is expected. The errors
 * are put together by missing, invalid and type_mismatch; only integer_or falls back instead of
 * failing. An Args holds a reference to the JSON object, which must therefore outlive it.
 */
#include "base/args.hpp"

#include <algorithm>
#include <cctype>

namespace zandori::commands {
using nlohmann::json;

namespace {

// dump() keeps the JSON quotes of a string, so the text "5" is described as string "5" and the
// number as integer `5`. Lists and objects are named without their contents, which keeps the error
// short.
std::string describe(const json& value) {
    switch (value.type()) {
        case json::value_t::null:
            return "null";
        case json::value_t::boolean:
            return "boolean `" + value.dump() + "`";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case json::value_t::string:
            return "string " + value.dump();
        case json::value_t::array:
            return "sequence";
        case json::value_t::object:
            return "map";
        default:
            return "value";
    }
}

// Non-negative numbers may be held as signed or unsigned, depending on how the JSON value was
// made, so both are accepted. A float such as 3.0 is not a count.
bool is_count(const json& value) {
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

// Letters, digits and the listed signs only: "X-Id" passes, while "X Id" and "X:" fail. The lambda
// takes unsigned char because isalnum is undefined for negative values.
bool is_header_name(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// A line break in a value would let the page add headers of its own choosing.
bool is_header_value(const std::string& value) {
    return value.find_first_of("\r\n") == std::string::npos && value.find('\0') == std::string::npos;
}

}  // namespace

std::string type_mismatch(const json& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

Args::Args(std::string_view command, const json& object) : command_(command), object_(object) {}

// Arguments that are not an object count as having no keys, so a required reader answers its
// missing-key error. The pointer leads into the caller's JSON and is valid only as long as that
// is.
const json* Args::find(std::string_view key) const {
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

Error Args::invalid(std::string_view key, const std::string& description) const {
    return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + description);
}

// The command is named twice in the finished text: a missing `slug` of install_tool gives "invalid
// args `slug` for command `install_tool`: command install_tool missing required key slug".
Error Args::missing(std::string_view key) const {
    return invalid(key, "command " + command_ + " missing required key " + std::string(key));
}

Result<std::string> Args::required_string(std::string_view key) const {
    const json* value = find(key);
    if (!value) return missing(key);
    if (!value->is_string()) return invalid(key, type_mismatch(*value, "a string"));
    return value->get<std::string>();
}

Result<std::optional<std::string>> Args::optional_string(std::string_view key) const {
    const json* value = find(key);
    if (!value || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return invalid(key, type_mismatch(*value, "a string"));
    return std::optional<std::string>{value->get<std::string>()};
}

Result<std::uint32_t> Args::required_u32(std::string_view key) const {
    const json* value = find(key);
    if (!value) return missing(key);
    // is_count must come first: read as unsigned, -1 would turn into a huge number. 4294967295 is
    // the largest value that passes; 4294967296 gets the same error text as a wrong type.
    if (!is_count(*value) || value->get<std::uint64_t>() > UINT32_MAX) {
        return invalid(key, type_mismatch(*value, "u32"));
    }
    return value->get<std::uint32_t>();
}

Result<std::uint64_t> Args::required_u64(std::string_view key) const {
    const json* value = find(key);
    if (!value) return missing(key);
    if (!is_count(*value)) return invalid(key, type_mismatch(*value, "u64"));
    return value->get<std::uint64_t>();
}

Result<std::optional<std::uint64_t>> Args::optional_u64(std::string_view key) const {
    const json* value = find(key);
    if (!value || value->is_null()) return std::optional<std::uint64_t>{};
    if (!is_count(*value)) return invalid(key, type_mismatch(*value, "u64"));
    return std::optional<std::uint64_t>{value->get<std::uint64_t>()};
}

Result<std::string> Args::required_channel(std::string_view key) const {
    const json* value = find(key);
    if (!value) return missing(key);
    // The number 7 and the string "7" both become "7", so callers compare channel ids as text
    // whichever form the page sent.
    if (is_count(*value)) return std::to_string(value->get<std::uint64_t>());
    if (value->is_string()) {
        auto text = value->get<std::string>();
        // all_of holds for an empty range, hence the separate test that refuses an empty id.
        bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '-' || c == '_';
        });
        if (plain) return text;
    }
    return invalid(key, type_mismatch(*value, "a channel id"));
}

Result<std::optional<std::vector<std::pair<std::string, std::string>>>> Args::optional_headers(
    std::string_view key) const {
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const json* value = find(key);
    if (!value || value->is_null()) return std::optional<Headers>{};

    Headers headers;
    // Checks one header and appends it. Both accepted shapes go through here, so they keep the
    // same rules, and the first bad header ends the whole call with no partial list.
    auto add = [&](const json& name, const json& text) -> Result<void> {
        if (!name.is_string() || !is_header_name(name.get<std::string>())) {
            return invalid(key, "invalid header name " + name.dump());
        }
        if (!text.is_string() || !is_header_value(text.get<std::string>())) {
            // The name has passed the check above, so it is known to be a string here. The error
            // names the header but leaves its value out.
            return invalid(key, "invalid header value for " + name.get<std::string>());
        }
        headers.emplace_back(name.get<std::string>(), text.get<std::string>());
        return {};
    };
    if (value->is_array()) {
        // The list form keeps the page's order and any repeated names, since the result is a
        // vector of pairs and not a map.
        for (const auto& pair : *value) {
            if (!pair.is_array() || pair.size() != 2) return invalid(key, type_mismatch(pair, "a [name, value] pair"));
            if (auto ok = add(pair[0], pair[1]); !ok) return Error{ok.error()};
        }
    } else if (value->is_object()) {
        for (const auto& [name, text] : value->items()) {
            // The key is wrapped as a JSON string to fit add, which expects both halves as JSON.
            if (auto ok = add(json(name), text); !ok) return Error{ok.error()};
        }
    } else {
        return invalid(key, type_mismatch(*value, "a list of [name, value] pairs"));
    }
    return std::optional<Headers>{std::move(headers)};
}

Result<bool> Args::required_flag(std::string_view key) const {
    const json* value = find(key);
    if (!value || !value->is_boolean()) return invalid(key, "expected a boolean");
    return value->get<bool>();
}

int Args::integer_or(std::string_view key, int fallback) const {
    const json* value = find(key);
    // is_number_integer also holds for unsigned numbers, so 5 and -5 are both read, while 5.0, "5"
    // and null give the fallback.
    return value && value->is_number_integer() ? value->get<int>() : fallback;
}

}  // namespace zandori::commands
