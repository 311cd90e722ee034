#pragma once

namespace jsruntime {

// The script half of the globals: an expression whose value is a function of (global, native)
// that installs AppRegistry, NativeEventEmitter, Linking, console and the timers on `global`,
// and adds to `native` the entry points the native side calls (runApplication, emitEvent,
// emitURL, fireTimer, makeRejection). `native` brings log, scheduleTimer, reportError and
// initialURL.
const char* scriptPrelude();

}  // namespace jsruntime
