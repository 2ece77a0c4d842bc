#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace webhook_relay {

// Counts shed requests for the whole run. Only the first and every
// SHED_LOG_EVERY-th produce a line, so an overload cannot flood the log.
class ShedCounter {
public:
    // Counts one more shed request; gives the saturation line when it is due.
    std::optional<std::string> record();

private:
    std::uint64_t count_ = 0;
};

}  // namespace webhook_relay
