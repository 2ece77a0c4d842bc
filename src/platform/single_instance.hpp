#pragma once
// One launcher per user. The first start holds a lock for its whole life and
// listens on a channel private to the user; a later start hands its start
// arguments over that channel and ends. A lock whose holder died is free
// again (the system releases it with the process), so a crashed launcher
// never keeps the next one out.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace zandori::platform {

// Gets each later start's arguments, or why a message was refused, on the
// channel's own thread.
using ArgumentsHandler = std::function<void(Result<std::vector<std::string>>)>;

class InstanceGuard {
public:
    virtual ~InstanceGuard() = default;
    // Arguments that arrive before this is called are kept and handed over
    // first, in the order they came.
    virtual void listen(ArgumentsHandler handler) = 0;
};

struct HandedOver {};

using InstanceClaim = std::variant<std::unique_ptr<InstanceGuard>, HandedOver>;

// `name` names the lock and the channel (the app identifier; tests use their own).
// Answers the guard when this process is the user's launcher, HandedOver once
// the running one has taken `arguments`.
Result<InstanceClaim> claim_instance(std::string_view name, const std::vector<std::string>& arguments);

}  // namespace zandori::platform
