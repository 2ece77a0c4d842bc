/*
 * Cuts a webhook url into views at the first slash after the prefix and then at the first question
 * mark, copying nothing.
 */
#include "webhook_url.hpp"

namespace webhook_relay {

WebhookUrl split_webhook_url(std::string_view url) {
    const std::string_view rest = url.substr(WEBHOOK_PREFIX.size());
    const auto slash = rest.find('/');
    // With no slash a query stays in the game: /webhook/keyjam?a=1 names the game "keyjam?a=1".
    if (slash == std::string_view::npos) return WebhookUrl{rest, std::nullopt, {}};

    const std::string_view event_path = rest.substr(slash + 1);
    return WebhookUrl{rest.substr(0, slash), event_path, event_path.substr(0, event_path.find('?'))};
}

}  // namespace webhook_relay
