#pragma once
#include <functional>
#include <string_view>

namespace webhook_relay {

// Receives one of the relay's log lines, without its line end.
using LogLine = std::function<void(std::string_view line)>;

// Straight to the standard error stream, not through the launcher's logging.
void log_to_stderr(std::string_view line);

}  // namespace webhook_relay
