/*
 * Turns the JSON arguments of an updater command into checked C++ values, or into an error that
 * names the key and the command. rid, channel and options each look up their keys through find and
 * word their failures through invalid; they share no other state and can be called in any order.
 * Header names and values are checked here, before they become request options.
 */
#include "update/updater_args.hpp"

#include <algorithm>
#include <cctype>

#include "commands/args.hpp"

namespace zandori::update {
using nlohmann::json;

namespace {

// Takes letters, digits and the punctuation HTTP allows in a token; a space, a colon or an empty
// name is refused.
bool is_header_name(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// A line break in a value would let the page add headers of its own choosing.
bool is_header_value(const std::string& value) {
    // NUL needs a search of its own, since the literal given to find_first_of ends at its
    // terminating NUL.
    return value.find_first_of("\r\n") == std::string::npos && value.find('\0') == std::string::npos;
}

// The JSON library keeps a non-negative number as unsigned when parsed, but as signed when built
// from a signed C++ integer, so both kinds are taken. -1 and 5.0 are refused.
bool is_count(const json& value) {
    return value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0);
}

}  // namespace

// object_ is a reference: the JSON value must outlive this object.
UpdaterArgs::UpdaterArgs(std::string_view command, const json& object) : command_(command), object_(object) {}

// Arguments that are not an object act as if the key were missing. A key holding null is found, so
// each caller decides what null means.
const json* UpdaterArgs::find(std::string_view key) const {
    if (!object_.is_object()) return nullptr;
    auto it = object_.find(key);
    return it == object_.end() ? nullptr : &*it;
}

Error UpdaterArgs::invalid(std::string_view key, const std::string& description) const {
    return fail("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + description);
}

Result<std::uint32_t> UpdaterArgs::rid() const {
    const json* value = find("rid");
    if (!value) return invalid("rid", "command " + command_ + " missing required key rid");
    // The range is tested on 64 bits before narrowing: 4294967296 would otherwise turn into rid 0.
    if (!is_count(*value) || value->get<std::uint64_t>() > UINT32_MAX) {
        return invalid("rid", commands::type_mismatch(*value, "u32"));
    }
    return value->get<std::uint32_t>();
}

Result<std::string> UpdaterArgs::channel() const {
    const json* value = find("onEvent");
    if (!value) return invalid("onEvent", "command " + command_ + " missing required key onEvent");
    // The number 7 and the string "7" both answer "7", and so name the same channel.
    if (is_count(*value)) return std::to_string(value->get<std::uint64_t>());
    if (value->is_string()) {
        auto text = value->get<std::string>();
        bool plain = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '-' || c == '_';
        });
        if (plain) return text;
    }
    return invalid("onEvent", commands::type_mismatch(*value, "a channel id"));
}

// A null value counts as not given. An empty header list does count as given, so download then
// uses it in place of the headers from the check.
Result<std::optional<RequestOptions>> UpdaterArgs::options() const {
    const json* headers = find("headers");
    const json* timeout = find("timeout");
    bool has_headers = headers && !headers->is_null();
    bool has_timeout = timeout && !timeout->is_null();
    if (!has_headers && !has_timeout) return std::optional<RequestOptions>{};

    RequestOptions options;
    if (has_headers) {
        // Shared by both forms of `headers`. The error for a bad value names the header but does
        // not quote the value.
        auto add = [&](const json& name, const json& value) -> Result<void> {
            if (!name.is_string() || !is_header_name(name.get<std::string>())) {
                return invalid("headers", "invalid header name " + name.dump());
            }
            if (!value.is_string() || !is_header_value(value.get<std::string>())) {
                return invalid("headers", "invalid header value for " + name.get<std::string>());
            }
            options.headers.emplace_back(name.get<std::string>(), value.get<std::string>());
            return {};
        };
        // The list form keeps the page's order and can repeat a name; the object form holds one
        // value per name.
        if (headers->is_array()) {
            for (const auto& pair : *headers) {
                if (!pair.is_array() || pair.size() != 2) return invalid("headers", commands::type_mismatch(pair, "a [name, value] pair"));
                if (auto ok = add(pair[0], pair[1]); !ok) return Error{ok.error()};
            }
        } else if (headers->is_object()) {
            for (const auto& [name, value] : headers->items()) {
                if (auto ok = add(json(name), value); !ok) return Error{ok.error()};
            }
        } else {
            return invalid("headers", commands::type_mismatch(*headers, "a list of [name, value] pairs"));
        }
    }
    if (has_timeout) {
        if (!is_count(*timeout)) return invalid("timeout", commands::type_mismatch(*timeout, "u64"));
        options.timeout = std::chrono::milliseconds(timeout->get<std::uint64_t>());
    }
    return std::optional<RequestOptions>{std::move(options)};
}

std::string channel_event(const std::string& channel) { return "updater-channel-" + channel; }

}  // namespace zandori::update
