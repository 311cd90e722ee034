#pragma once

#include <memory>

#include "platform/foundation/URL.h"
#include "platform/jsruntime/DependencyProvider.h"

namespace jsruntime {

// What the app gives the runtime factory: where the script bundle lies, and the dependency
// provider that lists its native modules. The factory asks for the bundle's location on the main
// thread when it starts; the provider must be set before then.
class DefaultFactoryDelegate {
public:
    virtual ~DefaultFactoryDelegate();

    // The file URL of the script bundle, or none.
    virtual std::shared_ptr<const foundation::URL> bundleURL() = 0;
    // The URL the runtime loads the script from; `bridge` identifies the asking runtime.
    virtual std::shared_ptr<const foundation::URL> sourceURLForBridge(const void* bridge) = 0;

    void setDependencyProvider(std::shared_ptr<DependencyProvider> provider);
    std::shared_ptr<DependencyProvider> dependencyProvider() const;

private:
    std::shared_ptr<DependencyProvider> dependencyProvider_;
};

}  // namespace jsruntime
