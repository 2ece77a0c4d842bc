/*
 * Records each webhook in a fixed ring and counts it for the game it addressed, and hands out
 * copies of both. One mutex guards the ring, the tallies and the kept bodies. The running count
 * `recorded_` picks the ring slot and is also the id under which a body is kept. A tally exists
 * only from a game's registration until it unregisters or sweep() ends it; webhooks outside that
 * span reach the ring alone.
 */
#include "activity_log.hpp"

#include "constants.hpp"
#include "utf8.hpp"

namespace webhook_relay {

void assign_shown_name(std::string& shown, std::string_view name) {
    std::size_t cut = std::min(name.size(), ACTIVITY_NAME_LIMIT);
    // name[cut] is the first byte left out; while it is a UTF-8 continuation byte, the cut lies
    // inside a character. A two-byte character at indexes 63 and 64 moves the cut from 64 to 63.
    if (cut < name.size()) {
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    }
    shown.assign(name.substr(0, cut));
    if (is_valid_utf8(shown)) return;
    for (char& byte : shown) {
        if (static_cast<unsigned char>(byte) >= 0x80) byte = '?';
    }
}

ActivityLog::ActivityLog(MonotonicClock clock, std::function<void()> on_record)
    : clock_(std::move(clock)), on_record_(std::move(on_record)), ring_(ACTIVITY_RING_SIZE) {}

void ActivityLog::record(const Delivery& delivery, std::optional<KeptWebhook> keep) {
    const auto now = std::chrono::system_clock::now();
    // Freed once the lock is released.
    std::deque<KeptWebhook> dropped;
    {
        std::lock_guard guard(lock_);
        // Taken before the count goes up, so id 1 lies in slot 0 and id 257 overwrites it.
        DeliveryRecord& slot = ring_[recorded_ % ring_.size()];
        ++recorded_;
        slot.id = recorded_;
        if (keep) dropped = kept_.keep(recorded_, std::move(*keep));
        slot.at = now;
        assign_shown_name(slot.slug, delivery.slug);
        assign_shown_name(slot.event, delivery.event);
        slot.body_bytes = delivery.body_bytes;
        slot.outcome = delivery.outcome;
        slot.answered = delivery.answered;
        slot.game_status = delivery.game_status;
        slot.took = delivery.took;
        slot.test = delivery.test;
        slot.cloud = delivery.cloud;

        const auto tally = tallies_.find(delivery.slug);
        if (tally != tallies_.end()) {
            auto& counts = tally->second.shown;
            if (delivery.outcome == DeliveryOutcome::delivered) {
                ++counts.delivered;
            } else {
                ++counts.failed;
            }
        }
    }
    // Called after unlocking, so the callback may take a snapshot without deadlocking on the
    // mutex.
    if (on_record_) on_record_();
}

void ActivityLog::game_registered(const std::string& slug) {
    // The monotonic time decides expiry, untouched by changes to the system clock; the wall time
    // is only shown.
    const auto renewed = clock_();
    const auto now = std::chrono::system_clock::now();
    {
        std::lock_guard guard(lock_);
        auto [tally, fresh] = tallies_.try_emplace(slug);
        if (fresh) {
            tally->second.shown.slug = slug;
            tally->second.shown.registered_at = now;
        }
        tally->second.shown.last_renewal = now;
        tally->second.renewed = renewed;
    }
    if (on_record_) on_record_();
}

void ActivityLog::game_unregistered(const std::string& slug) {
    {
        std::lock_guard guard(lock_);
        tallies_.erase(slug);
    }
    if (on_record_) on_record_();
}

void ActivityLog::sweep() {
    const auto now = clock_();
    std::lock_guard guard(lock_);
    std::erase_if(tallies_, [now](const auto& item) {
        // `now` is read before locking, so a renewal in between can make the age negative; such a
        // tally stays.
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - item.second.renewed);
        return age.count() > 0 && age >= ENTRY_LIFETIME;
    });
}

ActivitySnapshot ActivityLog::snapshot() const {
    ActivitySnapshot copy;
    std::lock_guard guard(lock_);
    copy.recorded = recorded_;
    const std::size_t held = static_cast<std::size_t>(std::min<std::uint64_t>(recorded_, ring_.size()));
    copy.deliveries.reserve(held);
    for (std::size_t back = 1; back <= held; ++back) {
        // After 300 webhooks this reads slots 43 down to 0, then 255 down to 44: ids 300 to 45.
        copy.deliveries.push_back(ring_[(recorded_ - back) % ring_.size()]);
        // Worked out at each call, because a body can be dropped after its record was written.
        copy.deliveries.back().body_kept = kept_.holds(copy.deliveries.back().id);
    }
    copy.games.reserve(tallies_.size());
    for (const auto& [slug, tally] : tallies_) copy.games.push_back(tally.shown);
    return copy;
}

}  // namespace webhook_relay

namespace webhook_relay {

std::optional<KeptWebhook> ActivityLog::kept_webhook(std::uint64_t id) const {
    std::lock_guard guard(lock_);
    return kept_.find(id);
}

void ActivityLog::forget_kept_bodies() {
    std::deque<KeptWebhook> dropped;
    {
        std::lock_guard guard(lock_);
        dropped = kept_.clear();
    }
    if (on_record_) on_record_();
}

}  // namespace webhook_relay
