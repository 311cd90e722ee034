#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/jsruntime/RCTBridgeModule.h"
#include "platform/jsruntime/TurboModule.h"
#include "platform/jsruntime/ValueReader.h"

struct OpaqueJSContext;
struct OpaqueJSString;
struct OpaqueJSValue;

namespace jsruntime {

class DependencyProvider;
class EventObjectFactory;
class ScriptThread;

// One JavaScript engine context with the globals a bundle sees (AppRegistry, NativeModules,
// NativeEventEmitter, Linking, Config, console, timers), the native modules the script has used,
// and the conversion of values between script and native code.
//
// Threads: made, used and destroyed on its ScriptThread's JavaScript thread only; everything
// else reaches it by posting to that thread. Owned by the ScriptThread.
//
// Values cross as follows. Script to native as ValueReader reads them (a value that cannot cross
// whole is refused, and the call with it); functions become callbacks only where a method takes
// one. Native to script: the reverse, integers as numbers, a URL as its text, an error object as
// {domain, code, userInfo}, any other platform object as its description. Text crosses unchanged
// both ways (ScriptText).
//
// Script errors never escape: an exception thrown by the bundle, a timer, a listener or a
// callback is written to the system log as one line "JavaScript error: <error>".
// console.log writes one whole line to standard output per call; console.warn and console.error
// write theirs to the system log (standard error and the log file), so that they stand out.
class Runtime {
public:
    struct Setup {
        foundation::Record configuration;            // the global Config
        std::optional<std::string> initialURL;       // what Linking.getInitialURL() resolves with
        std::shared_ptr<DependencyProvider> dependencyProvider;
        // Also told every console line: "log", "warn" or "error", and the line.
        std::function<void(const std::string& level, const std::string& line)> consoleObserver;
    };

    // Creates the context and its globals, then consults the dependency provider: one instance of
    // each class it lists is made (and only its class kept), as the runtime's module set-up does.
    Runtime(const std::shared_ptr<ScriptThread>& thread, Setup setup);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs a script; false, with the error logged, when it throws.
    bool evaluateScript(const std::string& source, const std::string& sourceURL);
    // Runs the app's bundle; false when it does not parse or throws at its top level, which is
    // logged as one line naming the bundle, the line and the error, and recorded (BundleFailure).
    bool runBundle(const std::string& source, const std::string& sourceURL);
    // Calls the provider registered under `moduleName` with AppRegistry, then what it returns
    // with `initialProperties`. An unregistered name is a logged script error.
    void runApplication(const std::string& moduleName, const foundation::Record& initialProperties);
    // Passes `body` to the script's NativeEventEmitter listeners of `eventName`.
    void emitDeviceEvent(const std::string& eventName, const foundation::Value& body);
    // Takes an event's body once it has been passed on, to be let go on the main thread, where
    // events are made: see retiredBodies_.
    void retireEventBody(foundation::Value body);
    // Passes {url} to the script's Linking 'url' listeners.
    void emitURL(const std::string& url);
    // The module instance set up for a script module name; none before the script's first use.
    std::shared_ptr<RCTBridgeModule> moduleInstance(const std::string& moduleName) const;

    // For host objects (TurboModule), during a call:
    // Throws ConversionError for a value that cannot cross whole (ValueReader, which `shape`
    // is given to).
    foundation::Value toValue(ScriptValue value, const ValueReader::RecordShape* shape = nullptr) const;
    ScriptValue toScript(const foundation::Value& value) const;
    bool isFunction(ScriptValue value) const;
    // An object that is neither a function nor an array.
    bool isPlainObject(ScriptValue value) const;
    ScriptValue undefined() const;
    RCTResponseSenderBlock makeCallback(ScriptValue function);
    // A promise comes in two steps, so that a call can cross to the module queue while the engine
    // makes its promise. reservePromise gives the blocks, which any thread may call at once: what
    // they settle waits on the JavaScript thread behind the task now running. makePromise, in that
    // same task, makes the script's promise that they settle; when it throws (the engine could
    // make none), what the blocks settle is dropped.
    struct PromiseBlocks {
        std::uint32_t slot;
        RCTPromiseResolveBlock resolve;
        RCTPromiseRejectBlock reject;
    };
    PromiseBlocks reservePromise();
    ScriptValue makePromise(std::uint32_t slot);
    void postToModuleQueue(ModuleCall call);

    // The engine calls these; they are not for native modules.
    ScriptValue moduleObject(const std::string& moduleName);
    void fireTimer(double timerId);
    void scheduleTimer(double timerId, double delayMs, bool repeats);
    void console(const std::string& level, const std::string& line);
    void reportException(ScriptValue exception);
    // Calls `function` (protected) with one argument, then releases it and `alsoRelease`.
    void callAndRelease(ScriptValue function, ScriptValue argument, ScriptValue alsoRelease);
    // Calls `function` (protected) with the list's elements as arguments, then releases it.
    void callWithArguments(ScriptValue function, const foundation::List& arguments);
    // The script functions of a reserved promise (null before makePromise made them), handed over
    // once: the slot is free again after.
    std::pair<ScriptValue, ScriptValue> takePromiseFunctions(std::uint32_t slot);
    // The Error a rejected promise gives the script.
    ScriptValue makeRejection(const std::string& code, const std::string& message, const foundation::Value& nativeError);
    void release(ScriptValue value);

private:
    struct Module {
        std::shared_ptr<RCTBridgeModule> instance;
        std::shared_ptr<TurboModule> turboModule;
        ScriptValue object = nullptr;
    };

    OpaqueJSString* propertyName(const std::string& name) const;
    ScriptValue callInternal(const char* name, std::initializer_list<ScriptValue> arguments);
    std::optional<std::string> classNameFor(const std::string& moduleName) const;
    void handBackRetiredBodies();

    std::weak_ptr<ScriptThread> thread_;
    // The same thread, for the JavaScript thread's own posts: it owns this runtime, so it is
    // alive whenever the runtime runs.
    ScriptThread* owner_;
    Setup setup_;
    OpaqueJSContext* context_ = nullptr;
    OpaqueJSValue* nativeModules_ = nullptr;  // NativeModules, which makes modules on first access
    OpaqueJSValue* internals_ = nullptr;      // what the prelude and the native side share
    const OpaqueJSValue* objectKeys_ = nullptr;  // the engine's Object.keys
    OpaqueJSValue* emitEvent_ = nullptr;          // looked up at the first event
    std::unique_ptr<EventObjectFactory> eventObjects_;  // made at the first event
    // Engine strings for record keys that cross to the script, made once each.
    static constexpr std::size_t kPropertyNameCacheSize = 4096;
    mutable std::unordered_map<std::string, OpaqueJSString*> propertyNames_;
    std::map<std::string, std::string> moduleClasses_;  // from the dependency provider
    // The resolve and reject functions of reserved promises, protected, by slot.
    std::vector<std::pair<OpaqueJSValue*, OpaqueJSValue*>> promiseFunctions_;
    std::vector<std::uint32_t> freePromiseSlots_;
    std::map<std::string, Module> modules_;
    // Event bodies passed on and not yet handed back. A body's records were allocated on the main
    // thread; freed here, each of its blocks would go back to the main thread's heap under that
    // heap's lock, against the main thread making the next events. They go back to the main
    // thread in batches instead: at kRetiredBatch, and at the latest once the events queued
    // before the first of them have run.
    static constexpr std::size_t kRetiredBatch = 256;
    std::vector<foundation::Value> retiredBodies_;
    bool retiredFlushPosted_ = false;
};

}  // namespace jsruntime
