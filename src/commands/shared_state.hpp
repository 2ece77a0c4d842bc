#pragma once
// The shell's typed store of values handed to command handlers. Filled during
// the setup step, before any command runs; read-only afterwards.
#include <any>
#include <map>
#include <typeindex>

namespace zandori {

class SharedState {
public:
    template <typename T>
    void put(T value) {
        values_[std::type_index(typeid(T))] = std::move(value);
    }

    template <typename T>
    const T* get() const {
        auto it = values_.find(std::type_index(typeid(T)));
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }

private:
    std::map<std::type_index, std::any> values_;
};

}  // namespace zandori
