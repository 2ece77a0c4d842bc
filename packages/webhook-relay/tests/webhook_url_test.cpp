/*
 * Checks how split_webhook_url cuts a URL, one table row per shape. The rows fix the rules: the
 * game runs up to the next slash, the event path is the rest with its query, and the event name is
 * that rest cut at the "?".
 */
#include "webhook_url.hpp"

#include <gtest/gtest.h>

namespace webhook_relay {
namespace {

TEST(WebhookUrl, SplitsGameEventPathAndEventName) {
    struct Row {
        const char* url;
        const char* game;
        // nullopt means no slash follows the game, as in "/webhook/keyjam"; an empty string means
        // the slash is there with nothing after it.
        std::optional<std::string_view> event_path;
        const char* event_name;
    };
    const Row rows[] = {
        {"/webhook/keyjam/gift", "keyjam", "gift", "gift"},
        {"/webhook/keyjam/gift?user=a", "keyjam", "gift?user=a", "gift"},
        {"/webhook/keyjam/a/b", "keyjam", "a/b", "a/b"},
        {"/webhook/keyjam/a/b?x=/y", "keyjam", "a/b?x=/y", "a/b"},
        {"/webhook/", "", std::nullopt, ""},
        {"/webhook/keyjam", "keyjam", std::nullopt, ""},
        {"/webhook/keyjam?user=a", "keyjam?user=a", std::nullopt, ""},
        {"/webhook/keyjam/", "keyjam", "", ""},
        {"/webhook//gift", "", "gift", "gift"},
        {"/webhook/keyjam/?user=a", "keyjam", "?user=a", ""},
        // Nothing is decoded or folded.
        {"/webhook/Key%20jam/GIFT%2F1", "Key%20jam", "GIFT%2F1", "GIFT%2F1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        const WebhookUrl parts = split_webhook_url(row.url);
        EXPECT_EQ(parts.game, row.game);
        EXPECT_EQ(parts.event_path, row.event_path);
        EXPECT_EQ(parts.event_name, row.event_name);
    }
}

}  // namespace
}  // namespace webhook_relay
