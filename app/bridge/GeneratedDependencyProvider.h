#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/jsruntime/DependencyProvider.h"

namespace corvela {

// Generated from the app's module declarations: the script module "NativeWidget" is the class
// "RCTNativeWidget".
class GeneratedDependencyProvider : public jsruntime::DependencyProvider {
public:
    std::map<std::string, std::string> moduleProvider() const override;
};

}  // namespace corvela

namespace jsruntime {

// The app's generated dependency provider, for the runtime delegate.
std::shared_ptr<DependencyProvider> makeGeneratedDependencyProvider();

}  // namespace jsruntime
