/*
 * Accounts for the memory of request bodies in one shared atomic counter and lets a body grow only
 * after the counter has agreed. make_room asks the body's allowance for the new capacity, the
 * allowance takes just the difference from the budget, and only then is memory reserved.
 */
#include "body_budget.hpp"

#include <algorithm>
#include <utility>

namespace webhook_relay {

bool BodyBudget::take(std::uint64_t bytes, std::uint64_t body_holds) {
    const std::uint64_t limit = body_holds > limits_.large_from ? limits_.large : limits_.total;
    std::uint64_t used = used_.load(std::memory_order_relaxed);
    do {
        // Checking `bytes` first keeps the subtraction from wrapping, and `used + bytes` is never
        // computed unless it fits. With a limit of 32 and 30 in use, 3 more are refused since 30 >
        // 29. A failed exchange reloads `used`, so the check runs again.
        if (bytes > limit || used > limit - bytes) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes, std::memory_order_relaxed));
    return true;
}

void BodyBudget::give_back(std::uint64_t bytes) { used_.fetch_sub(bytes, std::memory_order_relaxed); }

BodyAllowance::BodyAllowance(BodyAllowance&& other) noexcept
    : budget_(std::move(other.budget_)), held_(std::exchange(other.held_, 0)) {}

BodyAllowance& BodyAllowance::operator=(BodyAllowance&& other) noexcept {
    if (this != &other) {
        // The old share must go back before `budget_` is replaced, or it would be returned to the
        // wrong budget.
        release();
        budget_ = std::move(other.budget_);
        held_ = std::exchange(other.held_, 0);
    }
    return *this;
}

bool BodyAllowance::grow_to(std::uint64_t bytes) {
    if (bytes <= held_) return true;
    if (!budget_ || !budget_->take(bytes - held_, bytes)) return false;
    held_ = bytes;
    return true;
}

void BodyAllowance::release() {
    if (budget_ && held_ > 0) budget_->give_back(held_);
    held_ = 0;
}

bool make_room(std::string& body, std::size_t needed, std::size_t ceiling, BodyAllowance& allowance) {
    if (needed <= body.capacity()) return true;
    // With capacity 1000 and ceiling 1500, needing 1200 gives 1500, while needing 1600 gives
    // exactly 1600.
    const std::size_t room = std::max(needed, std::min(2 * body.capacity(), ceiling));
    if (!allowance.grow_to(room)) return false;
    // A fresh string gets exactly the room asked for; growing in place
    // may round it up past what the allowance covers.
    std::string grown;
    grown.reserve(room);
    grown.append(body);
    body.swap(grown);
    return true;
}

}  // namespace webhook_relay
