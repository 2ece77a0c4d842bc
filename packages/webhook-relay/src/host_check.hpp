#pragma once
// A web page that rebinds its own host name to 127.0.0.1 can reach the relay
// from the user's browser, but its requests still carry that host name. Only
// the relay's own loopback names (or no Host at all) are let through.
#include <cstdint>
#include <optional>
#include <string_view>

namespace webhook_relay {

bool host_is_relay(std::optional<std::string_view> host, std::uint16_t relay_port);

}  // namespace webhook_relay
