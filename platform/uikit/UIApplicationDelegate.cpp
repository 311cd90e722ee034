#include "platform/uikit/UIApplicationDelegate.h"

#include <map>
#include <mutex>

namespace uikit {
namespace {

std::mutex& mutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, DelegateClasses::Factory>& classes() {
    static std::map<std::string, DelegateClasses::Factory> m;
    return m;
}

}  // namespace

bool DelegateClasses::registerClass(const std::string& className, Factory factory) {
    std::lock_guard lock(mutex());
    return classes().emplace(className, std::move(factory)).second;
}

std::shared_ptr<UIApplicationDelegate> DelegateClasses::make(const std::string& className) {
    Factory factory;
    {
        std::lock_guard lock(mutex());
        const auto it = classes().find(className);
        if (it == classes().end()) return nullptr;
        factory = it->second;
    }
    return factory();
}

}  // namespace uikit
