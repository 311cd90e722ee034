/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "platform/jsruntime/DependencyProvider.h"

namespace jsruntime {

DependencyProvider::~DependencyProvider() = default;

}  // namespace jsruntime
