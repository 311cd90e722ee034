#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/LaunchOptions.h"
#include "platform/uikit/UIApplication.h"

namespace uikit {

// What the system asks of the app's delegate. The system calls every operation on the main
// thread; the delegate is made by the application main from its registered class name.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;

    // Once, at launch; `launchOptions` is none when the launch carries none.
    virtual bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                          const std::optional<foundation::Record>& launchOptions) = 0;
    // After launch and each time the app returns to the foreground.
    virtual void applicationDidBecomeActive(const std::shared_ptr<UIApplication>& application) = 0;
    // A URL opened in the app; the answer says whether the app handled it.
    virtual bool applicationOpenURL(const std::shared_ptr<UIApplication>& application,
                                    const std::shared_ptr<const foundation::URL>& url,
                                    const foundation::Record& options) = 0;
    // A user activity to continue; `restorationHandler` takes the objects to restore, or none.
    virtual bool applicationContinueUserActivity(
        const std::shared_ptr<UIApplication>& application,
        const std::shared_ptr<const foundation::UserActivity>& userActivity,
        std::function<void(std::optional<foundation::List>)> restorationHandler) = 0;
};

// Delegate classes by runtime class name, for the application main. A class registers itself
// when the process loads it (a static registrar), before the process entry runs.
class DelegateClasses {
public:
    using Factory = std::function<std::shared_ptr<UIApplicationDelegate>()>;
    static bool registerClass(const std::string& className, Factory factory);
    // A new instance of the class registered under `className`, or none.
    static std::shared_ptr<UIApplicationDelegate> make(const std::string& className);
};

// The application main: makes the shared application and the delegate named `delegateClassName`,
// launches the app and runs it on the main thread until it ends; returns the process's exit
// status. `principalClassName` none means the default application class. The simulated device
// implements it (platform/device): its command line is the device console's.
int UIApplicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                      const std::string& delegateClassName);

}  // namespace uikit
