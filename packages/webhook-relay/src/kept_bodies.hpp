#pragma once
// The bodies of the latest webhooks, for sending one again. Held in memory
// only and bounded: at most `count_limit` of them (a body whose record has
// left the activity ring has no row to be sent again from) and at most
// `total_limit` bytes (names and body together), the oldest dropped first;
// a body above `body_limit` is not taken at all. Not locked by itself: the
// activity log holds it under its own lock.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "webhook_relay/relay.hpp"

namespace webhook_relay {

class KeptBodies {
public:
    KeptBodies(std::size_t count_limit, std::size_t total_limit, std::size_t body_limit)
        : count_limit_(count_limit), total_limit_(total_limit), body_limit_(body_limit) {}

    bool takes(std::size_t body_bytes) const { return body_bytes <= body_limit_; }

    // Ids must grow from one call to the next. Gives back what it dropped,
    // so that the caller can free it outside its lock.
    std::deque<KeptWebhook> keep(std::uint64_t id, KeptWebhook webhook);

    bool holds(std::uint64_t id) const;
    std::optional<KeptWebhook> find(std::uint64_t id) const;
    std::deque<KeptWebhook> clear();

    std::size_t bytes() const { return bytes_; }

private:
    static std::size_t size_of(const KeptWebhook& webhook) {
        return webhook.slug.size() + webhook.event_path.size() + webhook.body.size();
    }
    // Oldest first; the ids grow along it.
    std::deque<std::uint64_t> ids_;
    std::deque<KeptWebhook> webhooks_;
    std::size_t bytes_ = 0;
    std::size_t count_limit_;
    std::size_t total_limit_;
    std::size_t body_limit_;
};

}  // namespace webhook_relay
