/*
 * Passes calls on the application object to ApplicationDevice, which keeps the background tasks
 * and the life-cycle state. The class-level lookup asks the device for a replacement first and
 * falls back to sharedApplication(), which makes the single object on its first call, once even
 * when threads race for it.
 */
#include "platform/uikit/UIApplication.h"

#include "platform/foundation/PlatformException.h"
#include "platform/uikit/ApplicationDevice.h"

namespace uikit {

std::shared_ptr<UIApplication> UIApplication::sharedApplication() {
    // Lives until the process ends: expiry handlers may still hold and use it at exit.
    static auto* application = new std::shared_ptr<UIApplication>(new UIApplication);
    return *application;
}

foundation::Value UIApplication::valueForKeyPath(const std::string& keyPath) {
    if (keyPath != "sharedApplication")
        throw foundation::PlatformException(
            "NSUnknownKeyException",
            "[UIApplication valueForUndefinedKey:]: this class is not key value coding-compliant for the key " +
                keyPath + ".");
    // The outer optional says only whether the device set an answer, so a set value that itself
    // means none is still returned.
    if (auto answer = ApplicationDevice::sharedApplicationValue()) return *answer;
    return foundation::Value(sharedApplication());
}

UIBackgroundTaskIdentifier UIApplication::beginBackgroundTaskWithExpirationHandler(
    std::function<void()> handler) const {
    return ApplicationDevice::begin(std::move(handler));
}

UIApplicationState UIApplication::applicationState() const { return ApplicationDevice::applicationState(); }

void UIApplication::endBackgroundTask(UIBackgroundTaskIdentifier identifier) const {
    ApplicationDevice::end(identifier);
}

}  // namespace uikit
