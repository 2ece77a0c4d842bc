/*
 * Keeps ids and webhooks in two parallel queues, changed together, so a binary search over the ids
 * gives the webhook's position.
 */
#include "kept_bodies.hpp"

#include <algorithm>
#include <utility>

namespace webhook_relay {

std::deque<KeptWebhook> KeptBodies::keep(std::uint64_t id, KeptWebhook webhook) {
    std::deque<KeptWebhook> dropped;
    const std::size_t size = size_of(webhook);
    // Without these checks the loop below could empty both queues and still call front().
    if (!takes(webhook.body.size()) || size > total_limit_ || count_limit_ == 0) return dropped;
    while (bytes_ + size > total_limit_ || webhooks_.size() >= count_limit_) {
        // Subtracted before the move, which may leave the strings empty and their size lost.
        bytes_ -= size_of(webhooks_.front());
        dropped.push_back(std::move(webhooks_.front()));
        webhooks_.pop_front();
        ids_.pop_front();
    }
    bytes_ += size;
    ids_.push_back(id);
    webhooks_.push_back(std::move(webhook));
    return dropped;
}

bool KeptBodies::holds(std::uint64_t id) const { return std::ranges::binary_search(ids_, id); }

std::optional<KeptWebhook> KeptBodies::find(std::uint64_t id) const {
    const auto at = std::ranges::lower_bound(ids_, id);
    if (at == ids_.end() || *at != id) return std::nullopt;
    return webhooks_[static_cast<std::size_t>(at - ids_.begin())];
}

std::deque<KeptWebhook> KeptBodies::clear() {
    ids_.clear();
    bytes_ = 0;
    // The exchange leaves an empty queue behind, matching the cleared ids.
    return std::exchange(webhooks_, {});
}

}  // namespace webhook_relay
