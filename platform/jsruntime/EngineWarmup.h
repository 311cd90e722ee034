#pragma once

#include <memory>

struct OpaqueJSContext;

namespace dispatch {
class SerialQueue;
}

namespace jsruntime {

// The engine made ready while the device and the app start, the way a phone has its frameworks
// ready before an app asks for them: the engine's settings and its process-wide state
// (configureEngine), then the context that the launch's runtime will run in. A context costs most
// of an engine's start; made here, it is made beside the launch's own work instead of after it.
// It is made as the first work of the JavaScript queue that the launch's runtime then takes over,
// so that the runtime starts on the thread that made its context, without a hand-over between
// threads. Nothing of it reaches the app until the runtime takes it: it runs no script and nothing
// is written.
//
// begin and finish are the application main's; takeQueue and takeContext are the runtime's.
class EngineWarmup {
public:
    // The label of a runtime's JavaScript queue, the warm-up's among them.
    static constexpr const char* kJavaScriptQueueLabel = "app.corvela.jsruntime.javascript";

    // Starts the warm-up; a second call does nothing.
    static void begin();
    // The JavaScript queue the warm-up runs on, for the first runtime's thread to take over; none
    // when no warm-up began or it was taken.
    static std::unique_ptr<dispatch::SerialQueue> takeQueue();
    // The context the warm-up made, once it is made; none when no warm-up began or another
    // runtime took it. Its caller owns it (JSGlobalContextRelease) and may use it on any thread.
    static OpaqueJSContext* takeContext();
    // Waits for the warm-up begun, if any, and releases a context no runtime took: the engine
    // must not be mid-set-up while the process tears down.
    static void finish();
};

}  // namespace jsruntime
