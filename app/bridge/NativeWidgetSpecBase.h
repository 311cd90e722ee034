#pragma once

#include <functional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/jsruntime/EventEmitterCallbackWrapper.h"

namespace corvela {

// Generated base for a NativeWidget module that emits typed events through a callable that the
// runtime gives it. Nothing in the app uses it: RCTNativeWidget emits through RCTEventEmitter.
class NativeWidgetSpecBase {
public:
    // Takes the wrapper's callable (leaving the wrapper's empty), replacing the one held before.
    void setEventEmitterCallback(jsruntime::EventEmitterCallbackWrapper& wrapper);
    // Empty until set.
    const std::function<void(const std::string&, const foundation::Value&)>& eventEmitterCallback() const {
        return eventEmitterCallback_;
    }

protected:
    std::function<void(const std::string&, const foundation::Value&)> eventEmitterCallback_;
};

}  // namespace corvela
