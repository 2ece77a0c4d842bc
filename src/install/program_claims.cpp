#include "install/program_claims.hpp"

#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace zandori::install {
namespace {

struct Claim {
    std::optional<InstallRequest> install;  // none: an uninstall
    std::shared_future<Result<void>> outcome;
};

// The claims held now, by slug, and whether an update holds new ones back:
// the one process-wide table this needs.
std::mutex claims_lock;
std::condition_variable claim_released;
std::map<std::string, Claim, std::less<>> claims;
bool held_for_update = false;

std::string quoted(std::string_view slug) { return "\"" + std::string(slug) + "\""; }

// The refusal of `wanted` while `held` runs; none when `wanted` joins it.
std::optional<std::string> refusal(const Claim& held, const std::optional<InstallRequest>& wanted,
                                   std::string_view slug) {
    if (held.install && wanted) {
        if (*held.install == *wanted) return std::nullopt;
        return "an install of " + quoted(slug) + " with other arguments is already running";
    }
    if (held.install) return quoted(slug) + " is being installed; try again when it has finished";
    if (wanted) return quoted(slug) + " is being uninstalled; try again when it has finished";
    return std::nullopt;
}

Result<void> run_under_claim(std::string_view slug, const std::optional<InstallRequest>& change,
                             const std::function<Result<void>()>& work) {
    std::promise<Result<void>> promise;
    std::shared_future<Result<void>> joined;
    {
        std::lock_guard lock(claims_lock);
        if (held_for_update) return fail("the launcher is being updated; try again after it has restarted");
        if (auto it = claims.find(slug); it != claims.end()) {
            if (auto refused = refusal(it->second, change, slug)) return fail(*refused);
            joined = it->second.outcome;
        } else {
            claims.emplace(std::string(slug), Claim{change, promise.get_future().share()});
        }
    }
    if (joined.valid()) return joined.get();

    Result<void> outcome = work();
    {
        std::lock_guard lock(claims_lock);
        claims.erase(claims.find(slug));
    }
    claim_released.notify_all();
    promise.set_value(outcome);
    return outcome;
}

}  // namespace

Result<void> install_under_claim(const InstallRequest& request, const std::function<Result<void>()>& work) {
    return run_under_claim(request.slug, request, work);
}

Result<void> uninstall_under_claim(std::string_view slug, const std::function<Result<void>()>& work) {
    return run_under_claim(slug, std::nullopt, work);
}

void hold_changes_for_update() {
    std::unique_lock lock(claims_lock);
    held_for_update = true;
    claim_released.wait(lock, [] { return claims.empty(); });
}

void allow_changes_again() {
    std::lock_guard lock(claims_lock);
    held_for_update = false;
}

bool changes_held_for_update() {
    std::lock_guard lock(claims_lock);
    return held_for_update;
}

}  // namespace zandori::install
