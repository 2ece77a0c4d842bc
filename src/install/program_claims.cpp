/*
 * Lets one change run per program at a time and lets identical requests share its result. The
 * first caller enters a claim and does the work on its own thread; a matching later caller waits
 * on the claim's future, and a conflicting one is refused. An update first holds new changes back
 * and then waits for the table to empty. One mutex guards the table and the flags, and the
 * condition variable wakes that wait.
 */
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
    std::size_t callers = 1;
};

// The claims held now, by slug, whether an update holds new ones back and
// whether that update still waits for them: the one process-wide table this needs.
std::mutex claims_lock;
std::condition_variable claims_changed;
std::map<std::string, Claim, std::less<>> claims;
bool held_for_update = false;
bool waiting_stopped = false;
bool launcher_closing = false;

std::string quoted(std::string_view slug) { return "\"" + std::string(slug) + "\""; }

// The refusal of `wanted` while `held` runs; none when `wanted` joins it.
std::optional<std::string> refusal(const Claim& held, const std::optional<InstallRequest>& wanted,
                                   std::string_view slug) {
    if (held.install && wanted) {
        // Every field takes part in the comparison, so the same version from another address does
        // not join.
        if (*held.install == *wanted) return std::nullopt;
        return "an install of " + quoted(slug) + " with other arguments is already running";
    }
    if (held.install) return quoted(slug) + " is being installed; try again when it has finished";
    if (wanted) return quoted(slug) + " is being uninstalled; try again when it has finished";
    // Two uninstalls of one slug have nothing to differ in, so the second joins the first.
    return std::nullopt;
}

Result<void> run_under_claim(std::string_view slug, const std::optional<InstallRequest>& change,
                             const std::function<Result<void>()>& work) {
    std::promise<Result<void>> promise;
    std::shared_future<Result<void>> joined;
    {
        std::lock_guard lock(claims_lock);
        // Tested before the lookup, so during a hold even a caller who could have joined is
        // refused.
        if (held_for_update) return fail("the launcher is being updated; try again after it has restarted");
        if (auto it = claims.find(slug); it != claims.end()) {
            if (auto refused = refusal(it->second, change, slug)) return fail(*refused);
            // The future is copied under the lock because the claim may be erased before this
            // caller waits on it.
            joined = it->second.outcome;
            ++it->second.callers;
        } else {
            claims.emplace(std::string(slug), Claim{change, promise.get_future().share()});
        }
    }
    if (joined.valid()) return joined.get();

    // Runs without the lock, so changes to other programs can go on meanwhile.
    Result<void> outcome = work();
    {
        std::lock_guard lock(claims_lock);
        // The claim goes before the outcome is published, so a joined caller that wakes finds the
        // slug free for its next change.
        claims.erase(claims.find(slug));
    }
    claims_changed.notify_all();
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

std::vector<HeldClaim> held_claims() {
    std::lock_guard lock(claims_lock);
    std::vector<HeldClaim> held;
    for (const auto& [slug, claim] : claims) {
        held.push_back({slug, claim.install ? ChangeKind::install : ChangeKind::uninstall, claim.callers});
    }
    return held;
}

void hold_changes_for_update() {
    std::lock_guard lock(claims_lock);
    held_for_update = true;
    // A stop meant for an earlier hold must not end the wait of this one.
    waiting_stopped = false;
}

// Call it after hold_changes_for_update; without the hold new claims could keep the table from
// emptying.
Result<void> wait_for_changes_to_end() {
    std::unique_lock lock(claims_lock);
    claims_changed.wait(lock, [] { return claims.empty() || waiting_stopped || launcher_closing; });
    // The table decides, not the reason for waking: if the last change ended just as the wait was
    // stopped, this still succeeds.
    if (!claims.empty()) return fail("the update stopped waiting for program changes");
    return {};
}

void stop_waiting_for_changes() {
    {
        std::lock_guard lock(claims_lock);
        // With no hold there is no wait to stop, and the request is dropped.
        if (!held_for_update) return;
        waiting_stopped = true;
    }
    claims_changed.notify_all();
}

void stop_waiting_for_changes_for_good() {
    {
        std::lock_guard lock(claims_lock);
        // Nothing here clears this flag, so a wait that begins later returns at once too, even
        // under a new hold.
        launcher_closing = true;
    }
    claims_changed.notify_all();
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
