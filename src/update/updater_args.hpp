#pragma once
// Decoding of the page's arguments to the updater operations, with the
// shell's argument error texts ("invalid args `<key>` for command `<name>`: ...").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.hpp"
#include "update/updater.hpp"

namespace zandori::update {

class UpdaterArgs {
public:
    UpdaterArgs(std::string_view command, const nlohmann::json& object);

    Result<std::uint32_t> rid() const;
    // `onEvent`: the page's channel id, a non-negative integer or a string of
    // letters, digits, '-' and '_'. Answers it as text.
    Result<std::string> channel() const;
    // `headers` (a list of [name, value] pairs, or an object of name: value)
    // and `timeout` (milliseconds); nullopt when neither is given.
    Result<std::optional<RequestOptions>> options() const;

private:
    Error invalid(std::string_view key, const std::string& description) const;
    const nlohmann::json* find(std::string_view key) const;

    std::string command_;
    const nlohmann::json& object_;
};

// The event on which a download's messages reach the page's channel.
std::string channel_event(const std::string& channel);

}  // namespace zandori::update
