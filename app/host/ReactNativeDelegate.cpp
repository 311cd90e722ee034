/*
 * Both questions end in one main-bundle lookup, made afresh on each call; the bridge pointer plays
 * no part.
 */
#include "app/host/ReactNativeDelegate.h"

#include "platform/foundation/Bundle.h"

namespace corvela {

std::shared_ptr<const foundation::URL> ReactNativeDelegate::bundleURL() {
    return foundation::Bundle::mainBundle()->URLForResource("main", "jsbundle");
}

std::shared_ptr<const foundation::URL> ReactNativeDelegate::sourceURLForBridge(const void*) { return bundleURL(); }

}  // namespace corvela
