#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Value.h"

namespace uikit {

enum class UIApplicationState { active, inactive, background };

// The system's number for one background task; 0 names none.
using UIBackgroundTaskIdentifier = std::int64_t;
inline constexpr UIBackgroundTaskIdentifier UIBackgroundTaskInvalid = 0;

// The app's application object: one per process. It is a handle on what the system keeps for
// the app (its background tasks live on the device side, see ApplicationDevice), so it holds no
// state of its own and every operation is safe from any thread.
class UIApplication : public foundation::Object {
public:
    static std::shared_ptr<UIApplication> sharedApplication();

    // Key-value lookup on the class, the way code that may also run in an app extension reaches
    // the application without naming it. "sharedApplication" answers the shared application, or
    // whatever the device set with ApplicationDevice::setSharedApplicationValue (none, as in an
    // extension, or an object of another kind). Any other key path raises PlatformException.
    static foundation::Value valueForKeyPath(const std::string& keyPath);

    // Asks the system to let the app keep running. Returns a new identifier, greater than every
    // one handed out before. When the task is still open at the device's time limit, or when the
    // device expires every task, `handler` runs on the main thread; once it returns, the system
    // considers the task ended whether or not the handler ended it.
    UIBackgroundTaskIdentifier beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) const;

    // Ends an open task. An identifier that names no open task (never begun, already ended,
    // expired) is ignored.
    void endBackgroundTask(UIBackgroundTaskIdentifier identifier) const;

    // Where the app stands in its life cycle, as the device last set it.
    UIApplicationState applicationState() const;

    std::string className() const override { return "UIApplication"; }

private:
    UIApplication() = default;
};

}  // namespace uikit
