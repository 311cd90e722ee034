/*
 * Tells the runtime which native class stands behind the script module NativeWidget, and gives it
 * that one-entry map as a shared provider.
 */
#include "app/bridge/GeneratedDependencyProvider.h"

namespace corvela {

std::map<std::string, std::string> GeneratedDependencyProvider::moduleProvider() const {
    return {{"NativeWidget", "RCTNativeWidget"}};
}

}  // namespace corvela

namespace jsruntime {

std::shared_ptr<DependencyProvider> makeGeneratedDependencyProvider() {
    return std::make_shared<corvela::GeneratedDependencyProvider>();
}

}  // namespace jsruntime
