#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/uikit/UIApplication.h"

namespace uikit {

// The device side of the application: the background tasks the system holds for the app, how
// long they may last, and what the class-level lookup of the shared application answers. The
// device console and tests drive it; the app reaches it only through UIApplication.
// Every operation is safe from any thread.
class ApplicationDevice {
public:
    // How long a background task may stay open before its expiry handler runs (30 s at launch).
    // Applies to tasks begun afterwards.
    static void setBackgroundTimeLimit(std::chrono::nanoseconds limit);

    // Every task open now runs out of time: their expiry handlers run on the main thread, in
    // order of identifiers; at once when called on the main thread, else posted to the main queue.
    static void expireBackgroundTasks();

    // The open tasks, in increasing order.
    static std::vector<UIBackgroundTaskIdentifier> openBackgroundTasks();
    // The identifiers the app passed to endBackgroundTask, in call order, open or not: the most
    // recent 4,096.
    static std::vector<UIBackgroundTaskIdentifier> endBackgroundTaskRequests();

    // Makes UIApplication::valueForKeyPath("sharedApplication") answer `value` instead of the
    // shared application; resetSharedApplicationValue() undoes that.
    static void setSharedApplicationValue(foundation::Value value);
    static void resetSharedApplicationValue();

    // The application's life-cycle state (inactive until the device says otherwise).
    static void setApplicationState(UIApplicationState state);
    static UIApplicationState applicationState();

    // The state of a fresh launch: no tasks (the handlers of those open until now never run),
    // identifiers from 1 again, the 30 s limit, the real lookup, no recorded requests.
    static void reset();

private:
    friend class UIApplication;
    static UIBackgroundTaskIdentifier begin(std::function<void()> handler);
    static void end(UIBackgroundTaskIdentifier identifier);
    static std::optional<foundation::Value> sharedApplicationValue();
};

}  // namespace uikit
