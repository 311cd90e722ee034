#pragma once

namespace jsruntime {

// The script half of the globals: an expression whose value is a function of (global, native)
// that installs AppRegistry, TurboModuleRegistry, NativeEventEmitter, Linking, console, the
// timers, setImmediate, queueMicrotask and performance on `global`, and adds to `native` the
// entry points the native side calls (runApplication, emitEvent, emitURL, fireTimer,
// makeRejection). `native` brings log, scheduleTimer, scheduleImmediate, now (monotonic
// milliseconds), reportError and initialURL; `global` already holds NativeModules.
const char* scriptPrelude();

}  // namespace jsruntime
