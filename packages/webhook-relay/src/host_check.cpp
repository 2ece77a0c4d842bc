/*
 * Passes a missing or empty Host, otherwise wants name and port together: for port 8080, a bare
 * "localhost" fails.
 */
#include "host_check.hpp"

#include <string>

#include "header_text.hpp"

namespace webhook_relay {

bool host_is_relay(std::optional<std::string_view> host, std::uint16_t relay_port) {
    if (!host || host->empty()) return true;
    const std::string port = ":" + std::to_string(relay_port);
    return same_letters(*host, "127.0.0.1" + port) || same_letters(*host, "localhost" + port);
}

}  // namespace webhook_relay
