#pragma once
// How a webhook url names its game and event. Nothing is percent-decoded or
// case-folded: the game must match its registration byte for byte.
#include <optional>
#include <string_view>

namespace webhook_relay {

inline constexpr std::string_view WEBHOOK_PREFIX = "/webhook/";

struct WebhookUrl {
    std::string_view game;
    // Everything after the game's slash, query string included; absent when
    // the url has no slash after the game.
    std::optional<std::string_view> event_path;
    // The event path without its query string.
    std::string_view event_name;
};

// The url must begin with WEBHOOK_PREFIX; the views point into it.
WebhookUrl split_webhook_url(std::string_view url);

}  // namespace webhook_relay
