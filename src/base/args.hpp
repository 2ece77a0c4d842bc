#pragma once
// Decodes a command's JSON argument object key by key, in the order the command
// asks for them, with the shell's argument error texts.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"

namespace zandori::commands {

class Args {
public:
    Args(std::string_view command, const nlohmann::json& object);

    Result<std::string> required_string(std::string_view key) const;
    // Absent and null both mean "not given".
    Result<std::optional<std::string>> optional_string(std::string_view key) const;

private:
    Error invalid(std::string_view key, const std::string& description) const;
    const nlohmann::json* find(std::string_view key) const;

    std::string command_;
    const nlohmann::json& object_;
};

// The decoder's description of a value of the wrong type.
std::string type_mismatch(const nlohmann::json& value, std::string_view expected);

}  // namespace zandori::commands
