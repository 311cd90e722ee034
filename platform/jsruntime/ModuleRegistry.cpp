#include "platform/jsruntime/ModuleRegistry.h"

#include <map>
#include <mutex>

namespace jsruntime {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, ModuleRegistry::Factory> classes;
};

// Function-local, so that registrars in other files may run before anything here is set up.
Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

}  // namespace

void ModuleRegistry::registerModuleClass(const std::string& className, Factory factory) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    r.classes[className] = std::move(factory);
}

bool ModuleRegistry::isRegistered(const std::string& className) {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.classes.count(className) != 0;
}

std::shared_ptr<RCTBridgeModule> ModuleRegistry::makeInstance(const std::string& className) {
    Factory factory;
    {
        auto& r = registry();
        std::lock_guard lock(r.mutex);
        auto it = r.classes.find(className);
        if (it == r.classes.end()) return nullptr;
        factory = it->second;
    }
    // Outside the lock: an instance's init may reach the registry itself.
    return factory();
}

std::vector<std::string> ModuleRegistry::classNames() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> names;
    for (const auto& entry : r.classes) names.push_back(entry.first);
    return names;
}

}  // namespace jsruntime
