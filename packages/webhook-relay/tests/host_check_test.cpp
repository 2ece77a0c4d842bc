#include "host_check.hpp"

#include <gtest/gtest.h>

namespace webhook_relay {
namespace {

TEST(HostCheck, OnlyTheRelaysOwnLoopbackNamesPass) {
    struct Row {
        const char* name;
        std::optional<std::string_view> host;
        bool allowed;
    };
    const Row rows[] = {
        {"no Host header", std::nullopt, true},
        {"empty Host", "", true},
        {"address and port", "127.0.0.1:9870", true},
        {"localhost and port", "localhost:9870", true},
        {"host names ignore case", "LocalHost:9870", true},
        // Refused: what a rebinding page or a wrong client would send.
        {"rebound name", "evil.example:9870", false},
        {"rebound name without port", "evil.example", false},
        {"address without port", "127.0.0.1", false},
        {"localhost without port", "localhost", false},
        {"other port", "127.0.0.1:9871", false},
        {"trailing dot", "localhost.:9870", false},
        {"ipv6 loopback", "[::1]:9870", false},
        {"prefix only", "127.0.0.1:98700", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(host_is_relay(row.host, 9870), row.allowed);
    }
}

}  // namespace
}  // namespace webhook_relay
