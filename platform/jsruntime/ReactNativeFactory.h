#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"
#include "platform/jsruntime/DefaultFactoryDelegate.h"
#include "platform/jsruntime/RCTBridgeModule.h"
#include "platform/uikit/UIWindow.h"

namespace jsruntime {

class ScriptThread;

// Starts the JavaScript application: makes the runtime (its JavaScript thread and module queue),
// runs the bundle there and calls the registered component. One start per factory; the runtime
// lives until shutdown() or the factory's destruction. Main thread, except where said.
class ReactNativeFactory {
public:
    using ConsoleObserver = std::function<void(const std::string& level, const std::string& line)>;

    explicit ReactNativeFactory(std::shared_ptr<DefaultFactoryDelegate> delegate);
    ~ReactNativeFactory();  // Shuts the runtime down.
    ReactNativeFactory(const ReactNativeFactory&) = delete;
    ReactNativeFactory& operator=(const ReactNativeFactory&) = delete;

    // Loads the script at delegate->sourceURLForBridge(this), runs it on the JavaScript thread
    // and, once it ran, calls the component registered under `moduleName` with
    // `initialProperties` (an empty object when none). No URL, a file that cannot be read, or a
    // bundle that fails as it runs (Runtime::runBundle): one system-log line, recorded as the
    // BundleFailure, and the component is not called. Keeps `launchOptions` for
    // Linking.getInitialURL: the URL under UIApplicationLaunchOptionsURLKey, else the web-page URL
    // of the user activity in the record under UIApplicationLaunchOptionsUserActivityDictionaryKey,
    // else none. Returns at once; a second start is ignored. While the runtime runs,
    // LinkingManager hands links to it.
    void startReactNativeWithModuleName(const std::string& moduleName, std::shared_ptr<uikit::UIWindow> window,
                                        std::optional<foundation::Record> initialProperties,
                                        std::optional<foundation::Record> launchOptions);

    // The configuration record the script sees as the global Config: the configuration service's
    // whole dictionary, as it stood when the factory was made, unless set otherwise before the
    // start.
    void setConfiguration(foundation::Record config);

    // Waits until the JavaScript thread and the module queue have nothing left to run (timers not
    // yet due aside); on the main thread it runs main-queue work meanwhile. Returns at once when
    // not started.
    void waitUntilIdle();
    // Stops the runtime: the engine and the native modules it made are released; later work for
    // the script is dropped. Idempotent.
    void shutdown();

    // For the device console and tests. Set before the start: also hands every console line (and
    // every script error, as level "exception") to `observer`, on the JavaScript thread.
    void setConsoleObserver(ConsoleObserver observer);
    // Runs `source` as one more script on the JavaScript thread, after what is queued there.
    void evaluateScript(const std::string& source);
    // The module instance that the runtime set up for a script module name; none before the
    // script first used it, or when not running. Waits for the JavaScript thread.
    std::shared_ptr<RCTBridgeModule> moduleForName(const std::string& moduleName);

    const std::shared_ptr<DefaultFactoryDelegate>& delegate() const { return delegate_; }
    const std::shared_ptr<uikit::UIWindow>& window() const { return window_; }

private:
    std::shared_ptr<DefaultFactoryDelegate> delegate_;
    foundation::Record configuration_;
    ConsoleObserver consoleObserver_;
    std::shared_ptr<uikit::UIWindow> window_;
    std::shared_ptr<ScriptThread> thread_;
};

}  // namespace jsruntime
