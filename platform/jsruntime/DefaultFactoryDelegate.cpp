/*
 * Keeps the dependency provider as a shared pointer with no lock, so setting it must not overlap a
 * read on another thread.
 */
#include "platform/jsruntime/DefaultFactoryDelegate.h"

namespace jsruntime {

DefaultFactoryDelegate::~DefaultFactoryDelegate() = default;

void DefaultFactoryDelegate::setDependencyProvider(std::shared_ptr<DependencyProvider> provider) {
    dependencyProvider_ = std::move(provider);
}

std::shared_ptr<DependencyProvider> DefaultFactoryDelegate::dependencyProvider() const { return dependencyProvider_; }

}  // namespace jsruntime
