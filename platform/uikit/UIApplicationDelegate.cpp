/*
 * Keeps the table from class names to the factories that make delegates. It is built on first use,
 * so registrars running during static initialisation find it ready whatever their order.
 */
#include "platform/uikit/UIApplicationDelegate.h"

#include "platform/foundation/NameRegistry.h"

namespace uikit {
namespace {

foundation::NameRegistry<DelegateClasses::Factory>& classes() {
    static auto* r = new foundation::NameRegistry<DelegateClasses::Factory>;
    return *r;
}

}  // namespace

bool DelegateClasses::registerClass(const std::string& className, Factory factory) {
    return classes().add(className, std::move(factory));
}

std::shared_ptr<UIApplicationDelegate> DelegateClasses::make(const std::string& className) {
    const auto factory = classes().find(className);
    return factory ? (*factory)() : nullptr;
}

}  // namespace uikit
