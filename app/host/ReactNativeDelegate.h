#pragma once

#include <memory>

#include "platform/foundation/URL.h"
#include "platform/jsruntime/DefaultFactoryDelegate.h"

namespace corvela {

// Tells the JavaScript runtime where the app's script lies: the main bundle's resource
// "main.jsbundle", and nowhere else. Holds no state, so any thread may ask.
class ReactNativeDelegate : public jsruntime::DefaultFactoryDelegate {
public:
    // The URL of "main.jsbundle" in the main bundle, or none when the bundle lacks it.
    std::shared_ptr<const foundation::URL> bundleURL() override;
    // Whatever bundleURL answers, asked of this object, so that both give the same answer.
    std::shared_ptr<const foundation::URL> sourceURLForBridge(const void* bridge) override;
};

}  // namespace corvela
