#pragma once
// Native-to-page events. The shell's implementation posts to the main thread,
// so any thread may emit.
#include <string_view>

#include <nlohmann/json.hpp>

namespace zandori {

class EventEmitter {
public:
    virtual ~EventEmitter() = default;
    virtual void emit(std::string_view event, const nlohmann::ordered_json& payload) = 0;
};

}  // namespace zandori
