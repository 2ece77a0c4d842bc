#pragma once
// Decodes a command's JSON argument object key by key, in the order the command
// asks for them, with the shell's argument error texts
// ("invalid args `<key>` for command `<name>`: ...").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace zandori::commands {

class Args {
public:
    Args(std::string_view command, const nlohmann::json& object);

    Result<std::string> required_string(std::string_view key) const;
    // Absent and null both mean "not given".
    Result<std::optional<std::string>> optional_string(std::string_view key) const;
    Result<std::uint32_t> required_u32(std::string_view key) const;
    Result<std::uint64_t> required_u64(std::string_view key) const;
    // Absent and null both mean "not given".
    Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;
    // The page's channel id: a non-negative integer or a string of letters,
    // digits, '-' and '_'. Answers it as text.
    Result<std::string> required_channel(std::string_view key) const;
    // A list of [name, value] pairs or an object of name: value, each a valid
    // HTTP header; absent and null both mean "not given".
    Result<std::optional<std::vector<std::pair<std::string, std::string>>>> optional_headers(
        std::string_view key) const;
    // The window's switches answer one text whether the key is absent or of
    // another type: "expected a boolean".
    Result<bool> required_flag(std::string_view key) const;
    // Never fails: a key that is absent or not an integer gives `fallback`.
    int integer_or(std::string_view key, int fallback) const;

private:
    Error invalid(std::string_view key, const std::string& description) const;
    Error missing(std::string_view key) const;
    const nlohmann::json* find(std::string_view key) const;

    std::string command_;
    const nlohmann::json& object_;
};

// The decoder's description of a value of the wrong type.
std::string type_mismatch(const nlohmann::json& value, std::string_view expected);

}  // namespace zandori::commands
