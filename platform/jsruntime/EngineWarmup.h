#pragma once

struct OpaqueJSContext;

namespace jsruntime {

// The engine made ready on a thread of its own while the device and the app start, the way a
// phone has its frameworks ready before an app asks for them: the engine's settings and its
// process-wide state (configureEngine), then the context that the launch's runtime will run in.
// A context costs most of an engine's start; made here, it is made beside the launch's own work
// instead of after it. Nothing of it reaches the app until the runtime takes it: it runs no script
// and nothing is written.
//
// begin and finish are the application main's; takeContext is the runtime's.
class EngineWarmup {
public:
    // Starts the warm-up; a second call does nothing.
    static void begin();
    // The context the warm-up made, once it is made; none when no warm-up began or another
    // runtime took it. Its caller owns it (JSGlobalContextRelease) and may use it on any thread.
    static OpaqueJSContext* takeContext();
    // Waits for the warm-up begun, if any, and releases a context no runtime took: the engine
    // must not be mid-set-up while the process tears down.
    static void finish();
};

}  // namespace jsruntime
