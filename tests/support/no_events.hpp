#pragma once
// The event emitter for calls whose events a test does not look at.
#include "base/events.hpp"

namespace fixtures {

class NoEvents : public zandori::EventEmitter {
public:
    void emit(std::string_view, const nlohmann::ordered_json&) override {}
};

}  // namespace fixtures
