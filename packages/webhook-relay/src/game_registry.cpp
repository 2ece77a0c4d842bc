/*
 * Keeps each slug's port and last registration time in one map behind a mutex. Registering again
 * replaces both, and sweep drops entries that were not renewed in time. Lookups hand out copies,
 * so callers hold nothing that points into the map after the lock is released.
 */
#include "game_registry.hpp"

#include "constants.hpp"

namespace webhook_relay {

GameRegistry::GameRegistry(MonotonicClock clock) : clock_(std::move(clock)) {}

void GameRegistry::register_game(const std::string& slug, std::uint16_t port) {
    const auto now = clock_();
    std::lock_guard guard(lock_);
    entries_.insert_or_assign(slug, GameEntry{port, now});
}

void GameRegistry::unregister(const std::string& slug) {
    std::lock_guard guard(lock_);
    entries_.erase(slug);
}

// Age is not checked here: an expired entry is still found until the next sweep.
std::optional<std::uint16_t> GameRegistry::port_of(const std::string& slug) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(slug);
    if (found == entries_.end()) return std::nullopt;
    return found->second.port;
}

std::vector<std::string> GameRegistry::registered_slugs() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> slugs;
    slugs.reserve(entries_.size());
    for (const auto& [slug, entry] : entries_) slugs.push_back(slug);
    return slugs;
}

void GameRegistry::sweep() {
    const auto now = clock_();
    std::lock_guard guard(lock_);
    std::erase_if(entries_, [now](const auto& item) {
        // A clock reading before registration (possible with an injected
        // clock) counts as age 0 rather than wrapping around.
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(now - item.second.registered_at);
        // The cast drops fractions, so an entry aged 29.9 s counts as 29 and stays, and one at
        // 30.0 s goes.
        return age.count() > 0 && age >= ENTRY_LIFETIME;
    });
}

}  // namespace webhook_relay
