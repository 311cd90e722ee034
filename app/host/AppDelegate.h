#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/host/ReactNativeDelegate.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"
#include "platform/jsruntime/ReactNativeFactory.h"
#include "platform/uikit/UIApplicationDelegate.h"
#include "platform/uikit/UIWindow.h"

namespace corvela {

// The app's delegate. At launch it starts the outside services, creates the JavaScript runtime's
// factory and the app's only window, and starts the JavaScript application "Corvela" in it with
// the launch's link; afterwards it hands every opened URL and continued user activity to the
// install-attribution service, then to the deep-link attribution service, then to the runtime's
// link handler, whose answer is its own. It never touches the native module: the runtime makes
// that on the script's first use.
//
// Main thread only, as the system calls it. The three fields are set once, during launch, and
// kept for the life of the process.
class AppDelegate : public uikit::UIApplicationDelegate {
public:
    // The runtime class name that the process entry hands the application main.
    static constexpr const char* className = "Corvela.AppDelegate";

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<uikit::UIApplication>& application,
                                                  const std::optional<foundation::Record>& launchOptions) override;
    void applicationDidBecomeActive(const std::shared_ptr<uikit::UIApplication>& application) override;
    bool applicationOpenURL(const std::shared_ptr<uikit::UIApplication>& application,
                            const std::shared_ptr<const foundation::URL>& url,
                            const foundation::Record& options) override;
    bool applicationContinueUserActivity(const std::shared_ptr<uikit::UIApplication>& application,
                                         const std::shared_ptr<const foundation::UserActivity>& userActivity,
                                         std::function<void(std::optional<foundation::List>)> restorationHandler) override;

    const std::shared_ptr<uikit::UIWindow>& window() const { return window_; }
    void setWindow(std::shared_ptr<uikit::UIWindow> window) { window_ = std::move(window); }
    const std::shared_ptr<jsruntime::ReactNativeFactory>& reactNativeFactory() const { return reactNativeFactory_; }
    void setReactNativeFactory(std::shared_ptr<jsruntime::ReactNativeFactory> factory) {
        reactNativeFactory_ = std::move(factory);
    }

    // The link the launch carries: the launch URL's text, else the web-page URL of the user
    // activity that the launch continues; none otherwise.
    static std::optional<std::string> launchLink(const std::optional<foundation::Record>& launchOptions);

protected:
    // Where the delegate meets the runtime; tests put a recording runtime in its place.
    virtual std::shared_ptr<jsruntime::ReactNativeFactory> makeFactory(
        const std::shared_ptr<ReactNativeDelegate>& delegate);
    virtual void startApplication(jsruntime::ReactNativeFactory& factory, const std::string& moduleName,
                                  const std::shared_ptr<uikit::UIWindow>& window,
                                  const std::optional<foundation::Record>& initialProperties,
                                  const std::optional<foundation::Record>& launchOptions);
    virtual bool linkHandlerOpenURL(const std::shared_ptr<uikit::UIApplication>& application,
                                    const std::shared_ptr<const foundation::URL>& url,
                                    const foundation::Record& options);
    virtual bool linkHandlerContinueUserActivity(
        const std::shared_ptr<uikit::UIApplication>& application,
        const std::shared_ptr<const foundation::UserActivity>& userActivity,
        std::function<void(std::optional<foundation::List>)> restorationHandler);

private:
    std::shared_ptr<uikit::UIWindow> window_;
    std::shared_ptr<ReactNativeDelegate> reactNativeDelegate_;
    std::shared_ptr<jsruntime::ReactNativeFactory> reactNativeFactory_;
};

}  // namespace corvela
