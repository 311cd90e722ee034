#pragma once

#include <functional>
#include <string>

#include "platform/foundation/Value.h"

namespace jsruntime {

// How the runtime hands a module a callable that emits typed events (event name, value) to the
// script, for modules that ask for one. The module takes the callable out of the wrapper.
struct EventEmitterCallbackWrapper {
    std::function<void(const std::string& eventName, const foundation::Value& value)> eventEmitterCallback;
};

}  // namespace jsruntime
