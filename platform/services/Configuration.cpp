/*
 * Keeps one process-wide record behind a mutex; set replaces it whole, and both readers return
 * copies that outlive the lock.
 */
#include "platform/services/Configuration.h"

#include <mutex>

namespace services {
namespace {

std::mutex mutex;
foundation::Record& dictionary() {
    static foundation::Record values;
    return values;
}

}  // namespace

void Configuration::set(foundation::Record values) {
    std::lock_guard lock(mutex);
    dictionary() = std::move(values);
}

std::optional<std::string> Configuration::valueForKey(const std::string& key) {
    std::lock_guard lock(mutex);
    const auto it = dictionary().find(key);
    // A value that is present but not text answers none, just as an absent key does.
    if (it == dictionary().end() || !it->second.isText()) return std::nullopt;
    return it->second.text();
}

foundation::Record Configuration::all() {
    std::lock_guard lock(mutex);
    return dictionary();
}

}  // namespace services
