#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace foundation {

// Values by name, filled while the program loads (classes registering themselves, before main
// runs) and read later from any thread. Keep one in a function-local static that is never
// destroyed, so that registrations in other files may run before anything else is set up.
template <typename T>
class NameRegistry {
public:
    // Returns false when the name was taken; the new value replaces the old one.
    bool add(const std::string& name, T value) {
        std::lock_guard lock(mutex_);
        return values_.insert_or_assign(name, std::move(value)).second;
    }

    // A copy, so that the caller may use it outside the lock (it may reach the registry itself).
    std::optional<T> find(const std::string& name) const {
        std::lock_guard lock(mutex_);
        const auto it = values_.find(name);
        if (it == values_.end()) return std::nullopt;
        return it->second;
    }

    std::vector<std::string> names() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& entry : values_) out.push_back(entry.first);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, T> values_;
};

}  // namespace foundation
