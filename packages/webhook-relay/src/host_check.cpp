#include "host_check.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace webhook_relay {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

bool host_is_relay(std::optional<std::string_view> host, std::uint16_t relay_port) {
    if (!host || host->empty()) return true;
    const std::string port = ":" + std::to_string(relay_port);
    return equals_ignoring_case(*host, "127.0.0.1" + port) || equals_ignoring_case(*host, "localhost" + port);
}

}  // namespace webhook_relay
