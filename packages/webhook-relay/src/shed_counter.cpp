/*
 * Keeps a running total that is never reset, so each line reports all requests shed so far.
 */
#include "shed_counter.hpp"

#include "constants.hpp"

namespace webhook_relay {

std::optional<std::string> ShedCounter::record() {
    ++count_;
    if (count_ != 1 && count_ % SHED_LOG_EVERY != 0) return std::nullopt;
    return "[webhook] queue saturated \u2014 shed " + std::to_string(count_) + " request(s)";
}

}  // namespace webhook_relay
