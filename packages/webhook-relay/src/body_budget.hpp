#pragma once
// One allowance of memory for every request body the relay holds at once,
// being read or waiting for a worker. A body's limit alone bounds one
// request; without a shared one, every queue place could hold a body at
// that limit for the whole body time.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace webhook_relay {

struct BodyBudgetLimits {
    std::uint64_t total;
    // Bodies longer than `large_from` share only this part of the total,
    // so a few senders of large bodies cannot shut out the small webhooks.
    std::uint64_t large;
    std::uint64_t large_from;
};

class BodyBudget {
public:
    explicit BodyBudget(BodyBudgetLimits limits) : limits_(limits) {}

    // Takes `bytes` more for a body that then holds `body_holds` in all.
    // Never waits: false, and nothing taken, when they do not fit.
    bool take(std::uint64_t bytes, std::uint64_t body_holds);
    void give_back(std::uint64_t bytes);
    std::uint64_t in_use() const { return used_.load(std::memory_order_relaxed); }

private:
    const BodyBudgetLimits limits_;
    std::atomic<std::uint64_t> used_{0};
};

// One request body's share of the budget. It goes back whole when the body
// is done with, on whichever thread that is, or when the allowance is
// destroyed with its connection or request.
class BodyAllowance {
public:
    BodyAllowance() = default;
    explicit BodyAllowance(std::shared_ptr<BodyBudget> budget) : budget_(std::move(budget)) {}
    BodyAllowance(BodyAllowance&& other) noexcept;
    BodyAllowance& operator=(BodyAllowance&& other) noexcept;
    BodyAllowance(const BodyAllowance&) = delete;
    BodyAllowance& operator=(const BodyAllowance&) = delete;
    ~BodyAllowance() { release(); }

    // Holds at least `bytes` afterwards, or false (holding what it held)
    // when the budget cannot give the difference.
    bool grow_to(std::uint64_t bytes);
    void release();
    std::uint64_t held() const { return held_; }

private:
    std::shared_ptr<BodyBudget> budget_;
    std::uint64_t held_ = 0;
};

// Gives `body` room for `needed` bytes in all before they are appended,
// so that its memory never runs ahead of its allowance: at least doubling
// (appending stays linear), but past `ceiling` only as far as needed.
// False, with `body` untouched, when the budget cannot cover the room.
bool make_room(std::string& body, std::size_t needed, std::size_t ceiling, BodyAllowance& allowance);

}  // namespace webhook_relay
