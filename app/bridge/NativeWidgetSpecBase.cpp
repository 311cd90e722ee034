#include "app/bridge/NativeWidgetSpecBase.h"

namespace corvela {

void NativeWidgetSpecBase::setEventEmitterCallback(jsruntime::EventEmitterCallbackWrapper& wrapper) {
    eventEmitterCallback_ = std::move(wrapper.eventEmitterCallback);
    // A moved-from function is only "valid but unspecified": make the wrapper's surely empty.
    wrapper.eventEmitterCallback = nullptr;
}

}  // namespace corvela
