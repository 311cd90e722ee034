#pragma once

namespace jsruntime {

// The engine's one-time set-up for the process, done on a thread of its own while the device and
// the app start, the way a phone has its frameworks ready before an app asks for them: the
// engine's settings and its process-wide state (configureEngine) always, and, when asked, a first
// context made and released (its code paged in, its heaps and interpreter made ready), which is
// most of what a first context costs; the runtime the launch creates then pays only for a context
// of its own, or waits for the set-up if it comes early. Nothing of it reaches the app: the
// context made for it runs no script and is released at once, and nothing is written.
//
// Both are the application main's.
class EngineWarmup {
public:
    // Starts the warm-up, with a first context when `firstContext`; a second call does nothing.
    static void begin(bool firstContext);
    // Waits for the warm-up begun, if any: the engine must not be mid-set-up while the process
    // tears down.
    static void finish();
};

}  // namespace jsruntime
