#pragma once
// The bodies of "/register" and "/unregister". Strict: the whole body is one
// JSON value; each named member appears exactly once with the right type;
// other members are ignored; the same values as an array in member order
// are accepted too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace webhook_relay {

struct RegisterBody {
    std::string slug;
    std::uint16_t port;
};

std::optional<RegisterBody> parse_register_body(std::string_view body);
// The slug to unregister.
std::optional<std::string> parse_unregister_body(std::string_view body);

}  // namespace webhook_relay
