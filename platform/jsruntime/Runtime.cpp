/*
 * Joins JavaScriptCore to the native modules: it sets up the script's globals, converts values in
 * both directions and runs scripts, timers, events and promise settlements. Reading a name on
 * NativeModules makes that module and one script function per method, and calling such a function
 * goes through the method's invoker. Results come back from other threads as closures posted to
 * the script thread, carrying a promise slot or a protected function. Script values held outside
 * the stack are protected from the collector, and each such protection needs one matching release.
 */
#include "platform/jsruntime/Runtime.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/StandardStreams.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/URL.h"
#include "platform/jsruntime/BundleFailure.h"
#include "platform/jsruntime/DependencyProvider.h"
#include "platform/jsruntime/EngineOptions.h"
#include "platform/jsruntime/EngineWarmup.h"
#include "platform/jsruntime/EventObjectFactory.h"
#include "platform/jsruntime/ModuleRegistry.h"
#include "platform/jsruntime/RCTEventEmitter.h"
#include "platform/jsruntime/ScriptPrelude.h"
#include "platform/jsruntime/ScriptText.h"
#include "platform/jsruntime/ScriptThread.h"
#include "platform/jsruntime/ValueReader.h"

namespace jsruntime {
namespace {

using foundation::List;
using foundation::Record;
using foundation::Value;

// Owns one engine string and releases it at the end of its scope; as a temporary argument it lives
// until the whole call expression is done. Copying is disabled because two owners would release
// the same string twice.
class ScriptString {
public:
    explicit ScriptString(std::string_view text) : string_(scriptStringFromText(text)) {}
    ~ScriptString() { JSStringRelease(string_); }
    ScriptString(const ScriptString&) = delete;
    ScriptString& operator=(const ScriptString&) = delete;
    operator JSStringRef() const { return string_; }

private:
    JSStringRef string_;
};

// For names and log lines; values that cross to native code go through ValueReader.
std::string toStdString(JSStringRef string) { return displayTextFromScript(string); }

std::string toStdString(JSContextRef context, JSValueRef value) {
    JSStringRef string = JSValueToStringCopy(context, value, nullptr);
    // The conversion gives null when it throws, as it does for a Symbol or for an object whose
    // toString throws. The exception is dropped here, so describing a value for a log line does
    // not raise a new error.
    if (!string) return "<unprintable>";
    std::string text = toStdString(string);
    JSStringRelease(string);
    return text;
}

JSValueRef property(JSContextRef context, JSObjectRef object, const std::string& name) {
    return JSObjectGetProperty(context, object, ScriptString(name), nullptr);
}

void setProperty(JSContextRef context, JSObjectRef object, const std::string& name, JSValueRef value) {
    JSObjectSetProperty(context, object, ScriptString(name), value, kJSPropertyAttributeNone, nullptr);
}

// A script function that runs a native closure. The closure lives as long as the function.
using NativeFunction = std::function<JSValueRef(JSContextRef, size_t, const JSValueRef[])>;

// The one C entry point behind all functions that makeFunction creates; the closure to run is
// found in the function object's private data.
JSValueRef callNativeFunction(JSContextRef context, JSObjectRef function, JSObjectRef, size_t count,
                              const JSValueRef arguments[], JSValueRef* exception) {
    auto* native = static_cast<NativeFunction*>(JSObjectGetPrivate(function));
    // Exceptions are caught here because a C++ exception must not unwind through the engine's own
    // frames.
    try {
        return (*native)(context, count, arguments);
    } catch (const std::exception& e) {
        // ArgumentError and anything else a native call throws reach the script as a TypeError.
        JSObjectRef global = JSContextGetGlobalObject(context);
        JSValueRef constructor = property(context, global, "TypeError");
        JSValueRef message = JSValueMakeString(context, ScriptString(e.what()));
        *exception = JSObjectCallAsConstructor(context, JSValueToObject(context, constructor, nullptr), 1, &message,
                                               nullptr);
        return JSValueMakeUndefined(context);
    }
}

// Called when the engine destroys the function object; it ends the life of the closure that
// makeFunction allocated.
void finalizeNativeFunction(JSObjectRef function) { delete static_cast<NativeFunction*>(JSObjectGetPrivate(function)); }

// JSObjectMake keeps private data only for an object of a custom class, so a native function needs
// this one. The class is created once and shared by the functions of every Runtime.
JSClassRef nativeFunctionClass() {
    static JSClassRef cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "NativeFunction";
        definition.callAsFunction = callNativeFunction;
        definition.finalize = finalizeNativeFunction;
        return JSClassCreate(&definition);
    }();
    return cls;
}

// The allocated closure belongs to the new function object from here on, and
// finalizeNativeFunction deletes it.
JSObjectRef makeFunction(JSContextRef context, NativeFunction function) {
    return JSObjectMake(context, nativeFunctionClass(), new NativeFunction(std::move(function)));
}

// The engine calls this when a property of NativeModules is looked up, which is how modules come
// to be made on first use.
JSValueRef getNativeModule(JSContextRef, JSObjectRef object, JSStringRef name, JSValueRef*) {
    auto* runtime = static_cast<Runtime*>(JSObjectGetPrivate(object));
    // The Runtime's destructor clears the private pointer, so a lookup made after that finds
    // nothing instead of a dead Runtime.
    if (!runtime) return nullptr;
    // nullptr lets the lookup go on as for a plain object: undefined for unknown names.
    return runtime->moduleObject(toStdString(name));
}

JSClassRef nativeModulesClass() {
    static JSClassRef cls = [] {
        JSClassDefinition definition = kJSClassDefinitionEmpty;
        definition.className = "NativeModules";
        definition.getProperty = getNativeModule;
        return JSClassCreate(&definition);
    }();
    return cls;
}

// A missing argument becomes NaN, just as undefined would in script. For a one-shot timer,
// scheduleTimer treats a NaN delay as no delay.
double numberArgument(JSContextRef context, size_t count, const JSValueRef arguments[], size_t index) {
    return index < count ? JSValueToNumber(context, arguments[index], nullptr) : NAN;
}

// A promise's slot, whose script functions stay protected until it is settled or both blocks
// are gone. The functions are looked up on the JavaScript thread when the settlement runs: the
// blocks may settle before the promise is made.
class PendingPromise {
public:
    PendingPromise(std::weak_ptr<ScriptThread> thread, std::uint32_t slot) : thread_(std::move(thread)), slot_(slot) {}
    // Runs when the last copy of both blocks is gone. If neither was called, the script's promise
    // stays pending for good, but its functions are released and its slot becomes free again.
    ~PendingPromise() {
        if (settled_.exchange(true)) return;
        post([slot = slot_](Runtime& runtime) {
            // Taking the functions also frees the slot, so this may happen at most once per
            // reservation. The exchange on settled_ sees to that for the destructor, resolve and
            // reject together.
            auto [resolve, reject] = runtime.takePromiseFunctions(slot);
            runtime.release(resolve);
            runtime.release(reject);
        });
    }

    void resolve(const Value& result) {
        if (settled_.exchange(true)) return;
        post([slot = slot_, result](Runtime& runtime) {
            auto [resolve, reject] = runtime.takePromiseFunctions(slot);
            // resolve is null when makePromise never filled the slot, and then there is nothing to
            // call. Otherwise the unused reject goes along, so that both functions lose their
            // protection.
            if (resolve) runtime.callAndRelease(resolve, runtime.toScript(result), reject);
        });
    }

    void reject(const std::string& code, const std::string& message,
                const std::shared_ptr<const foundation::Error>& error) {
        if (settled_.exchange(true)) return;
        // Stays null when no error object was given, and the script side then receives null in its
        // place.
        Value nativeError;
        if (error)
            nativeError = Record{{"domain", error->domain()}, {"code", error->code()}, {"userInfo", error->userInfo()}};
        post([slot = slot_, code, message, nativeError](Runtime& runtime) {
            auto [resolve, reject] = runtime.takePromiseFunctions(slot);
            if (reject) runtime.callAndRelease(reject, runtime.makeRejection(code, message, nativeError), resolve);
        });
    }

private:
    template <class F>
    void post(F&& work) {
        // Work for a thread that no longer exists is dropped.
        if (auto thread = thread_.lock()) thread->post(std::forward<F>(work));
    }

    // Weak, so that a block which native code keeps for a long time does not keep the script
    // thread alive.
    std::weak_ptr<ScriptThread> thread_;
    const std::uint32_t slot_;
    // The blocks may be called on different threads at the same moment; the atomic exchange lets
    // exactly one of them go on.
    std::atomic<bool> settled_{false};
};

// Carries a function that makeCallback has protected to its one use. Either call or the destructor
// wins the exchange on called_, and the winner's closure unprotects the function on the JavaScript
// thread: callWithArguments does so after the call, the destructor's closure without calling.
class PendingCallback {
public:
    PendingCallback(std::weak_ptr<ScriptThread> thread, JSObjectRef function)
        : thread_(std::move(thread)), function_(function) {}
    ~PendingCallback() {
        if (called_.exchange(true)) return;
        if (auto thread = thread_.lock())
            thread->post([function = function_](Runtime& runtime) { runtime.release(function); });
    }

    void call(const List& arguments) {
        if (called_.exchange(true)) return;
        if (auto thread = thread_.lock())
            thread->post([function = function_, arguments](Runtime& runtime) {
                runtime.callWithArguments(function, arguments);
            });
    }

private:
    std::weak_ptr<ScriptThread> thread_;
    // Only passed along on other threads; the engine calls that use it are made inside the posted
    // closures.
    JSObjectRef function_;
    std::atomic<bool> called_{false};
};

}  // namespace

// The order of the steps matters. Object.keys is saved and the internals, NativeModules and Config
// are in place before the prelude runs. moduleClasses_ is filled last, so a NativeModules name
// read during the prelude is looked up without the provider's list, and moduleObject keeps that
// answer.
Runtime::Runtime(const std::shared_ptr<ScriptThread>& thread, Setup setup)
    : thread_(thread), owner_(thread.get()), setup_(std::move(setup)) {
    // The launch's runtime runs in the context the engine's warm-up made beside the launch.
    JSGlobalContextRef context = EngineWarmup::takeContext();
    if (!context) {
        configureEngine();
        context = JSGlobalContextCreate(nullptr);
    }
    context_ = context;
    JSObjectRef global = JSContextGetGlobalObject(context);

    // Taken before the bundle runs, so that a script replacing Object.keys cannot change what
    // crosses to native code.
    JSValueRef objectConstructor = property(context, global, "Object");
    JSValueRef objectKeys = property(context, JSValueToObject(context, objectConstructor, nullptr), "keys");
    // The collector does not look into this object's fields. Without protection the function could
    // be freed once a script has replaced Object.keys and nothing else refers to it.
    JSValueProtect(context, objectKeys);
    objectKeys_ = objectKeys;

    // Handed to the prelude as an argument instead of being set as a global. Calls go both ways
    // through it: the functions set below are called by script, while callInternal and
    // emitDeviceEvent look up script functions such as fireTimer and emitEvent on the same object.
    JSObjectRef internals = JSObjectMake(context, nullptr, nullptr);
    JSValueProtect(context, internals);
    internals_ = internals;
    setProperty(context, internals, "log", makeFunction(context, [this](JSContextRef c, size_t n, const JSValueRef a[]) {
        console(n > 0 ? toStdString(c, a[0]) : "log", n > 1 ? toStdString(c, a[1]) : "");
        return JSValueMakeUndefined(c);
    }));
    setProperty(context, internals, "scheduleTimer",
                makeFunction(context, [this](JSContextRef c, size_t n, const JSValueRef a[]) {
                    scheduleTimer(numberArgument(c, n, a, 0), numberArgument(c, n, a, 1),
                                  n > 2 && JSValueToBoolean(c, a[2]));
                    return JSValueMakeUndefined(c);
                }));
    setProperty(context, internals, "scheduleImmediate",
                makeFunction(context, [this](JSContextRef c, size_t n, const JSValueRef a[]) {
                    // Only the timer's number crosses to native code, and fireTimer hands it back
                    // to the script side later.
                    const double timerId = numberArgument(c, n, a, 0);
                    if (auto thread = thread_.lock())
                        thread->postImmediate([timerId](Runtime& runtime) { runtime.fireTimer(timerId); });
                    return JSValueMakeUndefined(c);
                }));
    setProperty(context, internals, "now",
                makeFunction(context, [origin = std::chrono::steady_clock::now()](JSContextRef c, size_t,
                                                                                   const JSValueRef[]) {
                    // Milliseconds since this Runtime was constructed, with fractions: a call 1.5
                    // seconds later gives about 1500. The steady clock is not moved when the wall
                    // clock is set.
                    const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - origin;
                    return JSValueMakeNumber(c, elapsed.count());
                }));
    setProperty(context, internals, "reportError",
                makeFunction(context, [this](JSContextRef c, size_t n, const JSValueRef a[]) {
                    reportException(n > 0 ? a[0] : JSValueMakeUndefined(c));
                    return JSValueMakeUndefined(c);
                }));
    setProperty(context, internals, "initialURL",
                setup_.initialURL ? JSValueMakeString(context, ScriptString(*setup_.initialURL)) : JSValueMakeNull(context));

    JSObjectRef nativeModules = JSObjectMake(context, nativeModulesClass(), this);
    JSValueProtect(context, nativeModules);
    nativeModules_ = nativeModules;
    setProperty(context, global, "NativeModules", nativeModules);
    setProperty(context, global, "Config", toScript(Value(setup_.configuration)));

    JSValueRef exception = nullptr;
    JSValueRef prelude = JSEvaluateScript(context, ScriptString(scriptPrelude()), nullptr,
                                          ScriptString("corvela-prelude.js"), 1, &exception);
    // The prelude's source evaluates to a function, which is then called with the global object
    // and the internals. prelude is null if the evaluation itself threw; either failure ends up in
    // the one report below.
    if (prelude) {
        JSValueRef arguments[] = {global, internals};
        JSObjectCallAsFunction(context, JSValueToObject(context, prelude, nullptr), nullptr, 2, arguments, &exception);
    }
    if (exception) reportException(exception);

    if (setup_.dependencyProvider) {
        // Maps module names to class names; classNameFor consults it when a module is first used.
        moduleClasses_ = setup_.dependencyProvider->moduleProvider();
        // Only the class is kept; the instance goes at once.
        for (const auto& entry : moduleClasses_) ModuleRegistry::makeInstance(entry.second);
    }
}

Runtime::~Runtime() {
    JSGlobalContextRef context = context_;
    // Done first, so that a property read during the teardown cannot reach moduleObject on a
    // Runtime that is being destroyed.
    JSObjectSetPrivate(nativeModules_, nullptr);
    // A name that could not be turned into a module still has an entry, with a null object and
    // nothing to unprotect.
    for (auto& entry : modules_)
        if (entry.second.object) JSValueUnprotect(context, entry.second.object);
    // Calls still on their way to the module queue refer to the modules without owning them.
    owner_->releaseAfterModuleCalls(std::make_shared<std::map<std::string, Module>>(std::move(modules_)));
    // The standard leaves a moved-from map in an unspecified state, so it is emptied explicitly.
    modules_.clear();
    JSValueUnprotect(context, nativeModules_);
    JSValueUnprotect(context, internals_);
    JSValueUnprotect(context, objectKeys_);
    if (emitEvent_) JSValueUnprotect(context, emitEvent_);
    // The factory was made with this context, so it has to go while the context is still held.
    eventObjects_.reset();
    for (auto& entry : propertyNames_) JSStringRelease(entry.second);
    // Comes last because the unprotect calls above need a live context.
    JSGlobalContextRelease(context);
}

// False means that the script threw, and the exception has then already been reported.
bool Runtime::evaluateScript(const std::string& source, const std::string& sourceURL) {
    JSValueRef exception = nullptr;
    JSEvaluateScript(context_, ScriptString(source), nullptr, ScriptString(sourceURL), 1, &exception);
    if (exception) reportException(exception);
    return exception == nullptr;
}

bool Runtime::runBundle(const std::string& source, const std::string& sourceURL) {
    JSValueRef exception = nullptr;
    JSEvaluateScript(context_, ScriptString(source), nullptr, ScriptString(sourceURL), 1, &exception);
    if (!exception) return true;
    const std::string text = toStdString(context_, exception);
    std::string where;
    // A script can throw any value. A thrown string, for example, has no line to ask for, and the
    // message then goes without that part.
    if (JSValueIsObject(context_, exception)) {
        JSValueRef line = property(context_, JSValueToObject(context_, exception, nullptr), "line");
        if (JSValueIsNumber(context_, line))
            where = " at line " + std::to_string(static_cast<long long>(JSValueToNumber(context_, line, nullptr)));
    }
    const std::string message = "JavaScript bundle " + sourceURL + " failed" + where + ": " + text;
    foundation::SystemLog::write(message);
    BundleFailure::record(message);
    if (setup_.consoleObserver) setup_.consoleObserver("exception", text);
    return false;
}

// Calls a function found on the internals object at the time of the call. A missing function and
// one that throws both give undefined, the latter after a report, so callers never get a null
// value.
ScriptValue Runtime::callInternal(const char* name, std::initializer_list<ScriptValue> arguments) {
    JSValueRef function = property(context_, internals_, name);
    JSValueRef exception = nullptr;
    JSValueRef result = nullptr;
    // The vector's memory is on the heap, out of the collector's sight. The values stay alive
    // because the caller's initializer list holds them on the stack until this call returns.
    std::vector<JSValueRef> args(arguments);
    if (JSValueIsObject(context_, function))
        result = JSObjectCallAsFunction(context_, JSValueToObject(context_, function, nullptr), nullptr, args.size(),
                                        args.data(), &exception);
    if (exception) reportException(exception);
    return result ? result : JSValueMakeUndefined(context_);
}

void Runtime::runApplication(const std::string& moduleName, const Record& initialProperties) {
    callInternal("runApplication", {JSValueMakeString(context_, ScriptString(moduleName)),
                                    toScript(Value(initialProperties))});
}

void Runtime::emitDeviceEvent(const std::string& eventName, const Value& body) {
    // The function is kept and protected from the first event on, so a later change of emitEvent
    // on the internals has no effect. While there is no such function, events are dropped and the
    // next one looks again.
    if (!emitEvent_) {
        JSValueRef function = property(context_, internals_, "emitEvent");
        if (!JSValueIsObject(context_, function)) return;
        emitEvent_ = JSValueToObject(context_, function, nullptr);
        JSValueProtect(context_, emitEvent_);
    }
    JSValueRef exception = nullptr;
    if (!eventObjects_) eventObjects_ = std::make_unique<EventObjectFactory>(context_, *this);
    // When the factory returns false, the event takes the general way through toScript instead.
    if (!eventObjects_->emit(emitEvent_, eventName, body, &exception)) {
        // Both on the stack, where the collector finds them while the second is made.
        JSValueRef arguments[2];
        // The cached name is made into a script value at once, because toScript below may empty
        // the name cache and free the string.
        arguments[0] = JSValueMakeString(context_, propertyName(eventName));
        arguments[1] = toScript(body);
        JSObjectCallAsFunction(context_, emitEvent_, nullptr, 2, arguments, &exception);
    }
    if (exception) reportException(exception);
}

// Collects event bodies so that many of them share one trip to the main queue. A full batch goes
// at once; a smaller one waits for a flush posted behind the work already queued on this thread,
// of which at most one is outstanding.
void Runtime::retireEventBody(Value body) {
    if (!body.isRecord() && !body.isList()) return;  // nothing of the main thread's heap to give back
    retiredBodies_.push_back(std::move(body));
    if (retiredBodies_.size() >= kRetiredBatch) {
        handBackRetiredBodies();
    } else if (!retiredFlushPosted_) {
        retiredFlushPosted_ = true;
        owner_->post([](Runtime& runtime) {
            runtime.retiredFlushPosted_ = false;
            runtime.handBackRetiredBodies();
        });
    }
}

void Runtime::handBackRetiredBodies() {
    // Happens when a full batch has gone out before the posted flush got its turn.
    if (retiredBodies_.empty()) return;
    // The closure has no work to do: its purpose is to carry the bodies, which are destroyed
    // together with it.
    dispatch::main().async([bodies = std::move(retiredBodies_)] {});
    // Gives the vector a known, empty state after the move.
    retiredBodies_ = {};
}

// The cache owns the returned string. It must be used before the next call that may add a name,
// since reaching the limit releases all strings handed out earlier.
JSStringRef Runtime::propertyName(const std::string& name) const {
    if (auto it = propertyNames_.find(name); it != propertyNames_.end()) return it->second;
    JSStringRef string = scriptStringFromText(name);
    // Bounded: names come from the app's own records, but a script could send endless new ones.
    if (propertyNames_.size() >= kPropertyNameCacheSize) {
        // The whole cache is emptied, not just one entry. The new string is not in it yet, so it
        // survives and becomes the first entry of the next round.
        for (auto& entry : propertyNames_) JSStringRelease(entry.second);
        propertyNames_.clear();
    }
    propertyNames_.emplace(name, string);
    return string;
}

void Runtime::emitURL(const std::string& url) {
    callInternal("emitURL", {JSValueMakeString(context_, ScriptString(url))});
}

// The script side builds the rejection value. If that throws, callInternal reports it and the
// promise is rejected with undefined.
ScriptValue Runtime::makeRejection(const std::string& code, const std::string& message, const Value& nativeError) {
    return callInternal("makeRejection", {JSValueMakeString(context_, ScriptString(code)),
                                          JSValueMakeString(context_, ScriptString(message)), toScript(nativeError)});
}

void Runtime::fireTimer(double timerId) { callInternal("fireTimer", {JSValueMakeNumber(context_, timerId)}); }

// Schedules a single firing. The repeats flag only sets the smallest delay and is not passed on to
// the thread, so each further round of an interval takes another call.
void Runtime::scheduleTimer(double timerId, double delayMs, bool repeats) {
    auto thread = thread_.lock();
    if (!thread) return;
    auto fire = [timerId](Runtime& runtime) { runtime.fireTimer(timerId); };
    // The negated test also covers NaN, so a one-shot timer without a usable delay is simply
    // queued behind the work already posted.
    if (!repeats && !(delayMs > 0)) {
        thread->post(fire);
        return;
    }
    // An interval of 0 would keep the thread busy for ever; one millisecond lets the rest run.
    const double ms = std::max(delayMs, repeats ? 1.0 : 0.0);
    // Milliseconds to nanoseconds: 2.5 becomes 2,500,000.
    const double ns = ms * 1e6;
    // The limit lies just below the largest 64-bit integer, about 9.22e18. Casting a double beyond
    // that range would be undefined, so very long and infinite delays become INT64_MAX.
    thread->postAfter(ns >= 9.2e18 ? INT64_MAX : static_cast<std::int64_t>(ns), fire);
}

void Runtime::console(const std::string& level, const std::string& line) {
    // Only the exact level log goes to standard output; every other level goes to the system log.
    // The observer gets both.
    if (level == "log") {
        foundation::StandardStreams::writeLine(foundation::StandardStreams::Stream::output, line);
    } else {
        foundation::SystemLog::write(line);
    }
    if (setup_.consoleObserver) setup_.consoleObserver(level, line);
}

// Puts an uncaught script exception on one log line, also for thrown values that are not errors: a
// thrown string is logged without a place.
void Runtime::reportException(ScriptValue exception) {
    std::string text = toStdString(context_, exception);
    if (JSValueIsObject(context_, exception)) {
        JSValueRef stack = property(context_, JSValueToObject(context_, exception, nullptr), "stack");
        if (JSValueIsString(context_, stack)) {
            std::string trace = toStdString(context_, stack);
            // The first frame is enough to find the place; the line stays one line.
            if (auto end = trace.find('\n'); end != std::string::npos) trace.resize(end);
            if (!trace.empty()) text += " (at " + trace + ")";
        }
    }
    foundation::SystemLog::write("JavaScript error: " + text);
    if (setup_.consoleObserver) setup_.consoleObserver("exception", text);
}

// Calls one of a promise's two functions and gives up the protection that makePromise put on both.
// A script exception comes back through the out parameter, not as a C++ throw, so the releases are
// reached in that case too.
void Runtime::callAndRelease(ScriptValue function, ScriptValue argument, ScriptValue alsoRelease) {
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(context_, JSValueToObject(context_, function, nullptr), nullptr, 1, &argument, &exception);
    if (exception) reportException(exception);
    release(function);
    release(alsoRelease);
}

void Runtime::callWithArguments(ScriptValue function, const List& arguments) {
    // Called directly, never through the function's own `apply`: a script may have replaced it,
    // and a function without a prototype has none. Arguments are kept on the stack (which the
    // collector scans) when few, protected otherwise.
    constexpr std::size_t kOnStack = 8;
    JSValueRef local[kOnStack];
    std::vector<JSValueRef> many;
    const bool onStack = arguments.size() <= kOnStack;
    if (!onStack) many.resize(arguments.size());
    JSValueRef* args = onStack ? local : many.data();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        args[i] = toScript(arguments[i]);
        if (!onStack) JSValueProtect(context_, args[i]);
    }
    JSValueRef exception = nullptr;
    JSObjectCallAsFunction(context_, JSValueToObject(context_, function, nullptr), nullptr, arguments.size(), args,
                           &exception);
    if (exception) reportException(exception);
    if (!onStack)
        for (JSValueRef value : many) JSValueUnprotect(context_, value);
    // Undoes the protection from makeCallback, so the function must not be used again through the
    // same callback.
    release(function);
}

// Null is allowed because the functions of a slot are null when its promise was never made.
void Runtime::release(ScriptValue value) {
    if (value) JSValueUnprotect(context_, value);
}

void Runtime::postToModuleQueue(ModuleCall call) {
    owner_->postToModuleQueue(std::move(call));
}

// For example, a name Clock that the provider does not list becomes RCTClock, if such a class is
// registered. Should the provider list RCTClock under the name Watch, then Clock finds nothing and
// Watch is the only way to it.
std::optional<std::string> Runtime::classNameFor(const std::string& moduleName) const {
    if (auto it = moduleClasses_.find(moduleName); it != moduleClasses_.end()) return it->second;
    // A module the provider does not list is found by its class, named after it with the prefix.
    // A class name itself is no module name, and a class the provider lists answers only to the
    // name it lists it under: each module has one instance, reached by one name.
    const std::string candidate = "RCT" + moduleName;
    for (const auto& entry : moduleClasses_)
        if (entry.second == candidate) return std::nullopt;
    if (ModuleRegistry::isRegistered(candidate)) return candidate;
    return std::nullopt;
}

ScriptValue Runtime::moduleObject(const std::string& moduleName) {
    if (auto it = modules_.find(moduleName); it != modules_.end()) return it->second.object;
    // The entry is made before the module is known to exist. If a step below gives up, the entry
    // keeps its null object, and later lookups of the name return null without trying again.
    // std::map keeps this reference valid even if other entries are added meanwhile.
    Module& module = modules_[moduleName];
    auto className = classNameFor(moduleName);
    if (!className) return nullptr;
    auto instance = ModuleRegistry::makeInstance(*className);
    auto* typed = dynamic_cast<RCTTurboModule*>(instance.get());
    // A class that is registered but is not an RCTTurboModule stays invisible to the script.
    if (!typed) return nullptr;
    if (auto* emitter = dynamic_cast<RCTEventEmitter*>(instance.get())) {
        // The sink holds the thread weakly, because the module may outlive the runtime; an event
        // sent after the thread is gone is dropped.
        emitter->setEventSink([thread = thread_](const std::string& name, const Value& body) {
            // A copy of its own, not a const one as a plain capture of `body` would be, so that
            // the task can give it up.
            if (auto t = thread.lock())
                t->post([name, body = Value(body)](Runtime& runtime) mutable {
                    runtime.emitDeviceEvent(name, body);
                    runtime.retireEventBody(std::move(body));
                });
        });
    }
    auto turboModule = typed->getTurboModule({moduleName, instance});
    if (!turboModule) return nullptr;

    JSObjectRef object = JSObjectMake(context_, nullptr, nullptr);
    // No prototype: the module object answers its methods and no other name.
    JSObjectSetPrototype(context_, object, JSValueMakeNull(context_));
    // The object will be held in modules_, where the collector does not look. The destructor takes
    // this protection away again.
    JSValueProtect(context_, object);
    for (const auto& [name, metadata] : turboModule->methodMap().entries()) {
        // The function keeps only a bare pointer to the turbo module. modules_ owns that module
        // until the destructor, which is why the entry below must be stored and not replaced
        // later.
        setProperty(context_, object, name,
                    makeFunction(context_, [this, turbo = turboModule.get(), invoker = metadata.invoker](
                                               JSContextRef, size_t count, const JSValueRef arguments[]) {
                        return invoker(*this, *turbo, arguments, count);
                    }));
    }
    module = Module{std::move(instance), std::move(turboModule), object};
    return object;
}

// Makes nothing, unlike moduleObject: a name the script has not read yet and one whose module
// could not be made both give null.
std::shared_ptr<RCTBridgeModule> Runtime::moduleInstance(const std::string& moduleName) const {
    auto it = modules_.find(moduleName);
    return it == modules_.end() ? nullptr : it->second.instance;
}

// Reads with the Object.keys saved by the constructor, not with whatever the script has put in its
// place since.
Value Runtime::toValue(ScriptValue value, const ValueReader::RecordShape* shape) const {
    return ValueReader(context_, objectKeys_, shape).read(value);
}

ScriptValue Runtime::toScript(const Value& value) const {
    switch (value.kind()) {
        case Value::Kind::Null: return JSValueMakeNull(context_);
        case Value::Kind::Boolean: return JSValueMakeBoolean(context_, value.boolValue());
        case Value::Kind::Integer:
        // Script numbers are doubles, so integers beyond 2^53 may be rounded: 9007199254740993
        // arrives as 9007199254740992.
        case Value::Kind::Double: return JSValueMakeNumber(context_, value.doubleValue());
        case Value::Kind::Text: return JSValueMakeString(context_, ScriptString(value.text()));
        case Value::Kind::List: {
            JSObjectRef array = JSObjectMakeArray(context_, 0, nullptr, nullptr);
            const List& list = value.asList();
            // Each element is attached to the array as soon as it is made. The array is on the
            // stack, where the collector finds it, and keeps the earlier elements alive while
            // later ones are converted.
            for (std::size_t i = 0; i < list.size(); ++i)
                JSObjectSetPropertyAtIndex(context_, array, static_cast<unsigned>(i), toScript(list[i]), nullptr);
            return array;
        }
        case Value::Kind::Record: {
            JSObjectRef object = JSObjectMake(context_, nullptr, nullptr);
            for (const auto& [key, element] : value.asRecord()) {
                // The element first: making it may renew the name cache, which would free a name
                // taken before.
                JSValueRef converted = toScript(element);
                JSObjectSetProperty(context_, object, propertyName(key), converted, kJSPropertyAttributeNone, nullptr);
            }
            return object;
        }
        case Value::Kind::Object: {
            // A URL crosses as its text, an error as the same three fields that
            // PendingPromise::reject builds, and other objects as their description.
            if (auto url = value.objectAs<foundation::URL>()) return toScript(Value(url->absoluteString()));
            if (auto error = value.objectAs<foundation::Error>())
                return toScript(Value(Record{{"domain", error->domain()}, {"code", error->code()},
                                             {"userInfo", error->userInfo()}}));
            return toScript(Value(value.object()->description()));
        }
    }
    return JSValueMakeUndefined(context_);
}

bool Runtime::isFunction(ScriptValue value) const {
    return JSValueIsObject(context_, value) && JSObjectIsFunction(context_, JSValueToObject(context_, value, nullptr));
}

// Functions and arrays are objects to the engine, hence the two exclusions. Other built-in
// objects, such as a Date or a Map, still pass.
bool Runtime::isPlainObject(ScriptValue value) const {
    return JSValueIsObject(context_, value) && !isFunction(value) && !JSValueIsArray(context_, value);
}

ScriptValue Runtime::undefined() const { return JSValueMakeUndefined(context_); }

// Expects a value that isFunction accepts. Copies of the returned block share one PendingCallback,
// so the rule of a single call holds for all of them together, and an unused function is released
// when the last copy goes.
RCTResponseSenderBlock Runtime::makeCallback(ScriptValue function) {
    JSObjectRef object = JSValueToObject(context_, function, nullptr);
    JSValueProtect(context_, object);
    auto pending = std::make_shared<PendingCallback>(thread_, object);
    return [pending](const List& arguments) { pending->call(arguments); };
}

// The first half of making a promise: native code can get the blocks before the promise exists. A
// settlement is posted, not run on the spot, so it finds the functions as long as makePromise
// fills the slot within the same task.
Runtime::PromiseBlocks Runtime::reservePromise() {
    std::uint32_t slot;
    // Freed slots are used again, so the vector grows only to the largest number reserved at one
    // time. With slots 0, 1 and 2 handed out and 1 settled, the next reservation gets 1, not 3.
    if (!freePromiseSlots_.empty()) {
        slot = freePromiseSlots_.back();
        freePromiseSlots_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(promiseFunctions_.size());
        promiseFunctions_.emplace_back(nullptr, nullptr);
    }
    auto pending = std::make_shared<PendingPromise>(thread_, slot);
    return PromiseBlocks{slot, [pending](const Value& result) { pending->resolve(result); },
                         [pending](const std::string& code, const std::string& message,
                                   const std::shared_ptr<const foundation::Error>& error) {
                             pending->reject(code, message, error);
                         }};
}

// The second half: the slot must come from reservePromise and must not have been taken back yet.
ScriptValue Runtime::makePromise(std::uint32_t slot) {
    JSObjectRef resolve = nullptr, reject = nullptr;
    JSValueRef exception = nullptr;
    JSObjectRef promise = JSObjectMakeDeferredPromise(context_, &resolve, &reject, &exception);
    // An exception some earlier engine call left pending makes the first attempt fail; it is now
    // taken, and a promise method must give the script a promise.
    if (!promise) promise = JSObjectMakeDeferredPromise(context_, &resolve, &reject, &exception);
    // During a script's call, callNativeFunction turns this into a TypeError for the script.
    if (!promise) throw std::runtime_error("the engine could not make a promise");
    // Both functions are about to be stored in a vector the collector does not scan. The closures
    // posted by PendingPromise release them.
    JSValueProtect(context_, resolve);
    JSValueProtect(context_, reject);
    promiseFunctions_[slot] = {resolve, reject};
    return promise;
}

// Passes the duty to release both functions to the caller and frees the slot. A second call for
// the same reservation would list the slot twice, and two later promises would then share it.
std::pair<ScriptValue, ScriptValue> Runtime::takePromiseFunctions(std::uint32_t slot) {
    const auto functions = std::exchange(promiseFunctions_[slot], {nullptr, nullptr});
    freePromiseSlots_.push_back(slot);
    return functions;
}

}  // namespace jsruntime
