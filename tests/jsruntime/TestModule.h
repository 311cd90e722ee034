/*
 * Gives runtime tests a native module that scripts can call and that keeps a log of the calls
 * reaching it. The registrar supplies a factory for the module, and getTurboModule makes the
 * object that faces the script. That object's method table leads through host to invokeObjCMethod,
 * together with a selector that reads the arguments and returns a NativeCall. The NativeCall runs
 * against the module instance, where it records the call or settles the promise. Tests fetch that
 * instance with testModule and read its log once the runtime is idle.
 */
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Error.h"
#include "platform/jsruntime/ModuleRegistry.h"
#include "platform/jsruntime/RCTEventEmitter.h"
#include "platform/jsruntime/TurboModule.h"

namespace script_test {

using foundation::Value;
using jsruntime::Arguments;
using jsruntime::MethodKind;
using jsruntime::NativeCall;
using jsruntime::RCTBridgeModule;
using jsruntime::RCTPromiseRejectBlock;
using jsruntime::RCTPromiseResolveBlock;
using jsruntime::ScriptValue;
using jsruntime::TurboModule;

// A module the runtime knows as "TestModule" (class "RCTTestModule"), recording what reaches it.
class TestModule : public jsruntime::RCTEventEmitter, public virtual jsruntime::RCTTurboModule {
public:
    // Counts the modules built so far in the process, not those alive: the constructor adds one
    // and nothing subtracts. A test that wants the number for its own runtime has to compare with
    // the count it started from.
    static std::atomic<int>& instances() {
        static std::atomic<int> n{0};
        return n;
    }
    TestModule() { ++instances(); }

    std::string moduleName() const override { return "TestModule"; }
    std::vector<std::string> supportedEvents() const override { return {"ping"}; }
    // Defined further down, because the body needs TestModuleJSI to be a complete type.
    std::shared_ptr<TurboModule> getTurboModule(const TurboModule::InitParams& params) override;

    // Module queue; read after the runtime is idle.
    void record(const std::string& call, const Value& value = {}) {
        // The three vectors grow together under one lock, so the same index in calls, received and
        // threads describes one call. A call recorded without a value still adds a default Value
        // to keep them in step.
        std::lock_guard lock(mutex);
        calls.push_back(call);
        received.push_back(value);
        threads.push_back(std::this_thread::get_id());
    }
    std::mutex mutex;
    std::vector<std::string> calls;
    std::vector<Value> received;
    // The thread that ran record(), and so the one the NativeCall ran on.
    std::vector<std::thread::id> threads;
};

// Methods: echo(value) resolves with the value as converted; note(text) is void, and so is
// keep(value), which takes any value; later(value)
// resolves from the main queue; fail(withError) rejects; forget() lets go of its promise's
// blocks unsettled; callMeBack(fn) calls fn(1, "two");
// count(n) takes a number; addListener/removeListeners count listeners; shaped(value) is echo
// with the records directly inside a list argument read in the shape {a, b: true, c}.
class TestModuleJSI : public TurboModule {
public:
    // The number in each entry is the argument count, 0 for forget and 1 for the others. The key
    // is what the script looks up, while the constant is the name passed to invokeObjCMethod, so
    // the two must be spelled alike.
    explicit TestModuleJSI(const InitParams& params) : TurboModule(params) {
        methodMap_["echo"] = {1, &host<MethodKind::Promise, echo, kEcho>};
        methodMap_["note"] = {1, &host<MethodKind::Void, note, kNote>};
        methodMap_["keep"] = {1, &host<MethodKind::Void, keep, kKeep>};
        methodMap_["later"] = {1, &host<MethodKind::Promise, later, kLater>};
        methodMap_["fail"] = {1, &host<MethodKind::Promise, fail, kFail>};
        methodMap_["forget"] = {0, &host<MethodKind::Promise, forget, kForget>};
        methodMap_["callMeBack"] = {1, &host<MethodKind::Void, callMeBack, kCallMeBack>};
        methodMap_["count"] = {1, &host<MethodKind::Void, count, kCount>};
        methodMap_["addListener"] = {1, &host<MethodKind::Void, addListener, kAddListener>};
        methodMap_["removeListeners"] = {1, &host<MethodKind::Void, removeListeners, kRemoveListeners>};
        // Shares echo's selector, so a call to shaped is recorded as "echo".
        methodMap_["shaped"] = {1, &host<MethodKind::Promise, echo, kShaped>};
        // The shape is tied to this method's name and its argument 0, so echo keeps reading
        // records without it although both use the same selector.
        setMethodArgRecordShape("shaped", 0, {{{"a", {}}, {"b", true}, {"c", {}}}});
    }

private:
    // A cast of a reference throws std::bad_cast when the module is of another class, so a wrong
    // instance cannot pass for this one.
    static TestModule& self(RCTBridgeModule& m) { return dynamic_cast<TestModule&>(m); }

    // Named static arrays, because a template argument of type const char* may not point to a
    // string literal.
    static constexpr char kEcho[] = "echo", kNote[] = "note", kKeep[] = "keep", kLater[] = "later",
                          kFail[] = "fail", kForget[] = "forget", kCallMeBack[] = "callMeBack", kCount[] = "count",
                          kAddListener[] = "addListener", kRemoveListeners[] = "removeListeners",
                          kShaped[] = "shaped";

    // Kind, selector and name are template arguments, so each entry gets a plain function of its
    // own that carries no state and whose address fits the method table.
    template <MethodKind kind, NativeCall (*selector)(const Arguments&), const char* name>
    static ScriptValue host(jsruntime::Runtime& rt, TurboModule& tm, const ScriptValue* args, std::size_t n) {
        return tm.invokeObjCMethod(rt, kind, name, selector, args, n);
    }
    static NativeCall echo(const Arguments& a) {
        // The capture is filled while the selector runs, so the NativeCall holds its own value and
        // does not need the Arguments object later. The other selectors that take an argument work
        // the same way.
        return [v = a.value(0)](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock&) {
            self(m).record("echo", v);
            resolve(v);
        };
    }
    static NativeCall note(const Arguments& a) {
        return [t = a.text(0)](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
            // The text becomes part of the call's name: note("hi") is recorded as "note hi", with
            // a default value beside it.
            self(m).record("note " + t);
        };
    }
    static NativeCall keep(const Arguments& a) {
        return [v = a.value(0)](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
            self(m).record("keep", v);
        };
    }
    static NativeCall later(const Arguments& a) {
        return [v = a.value(0)](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock&) {
            self(m).record("later", v);
            // resolve is a reference parameter, so the block takes a copy of it: the block may run
            // after this call has returned.
            dispatch::main().async([resolve, v] { resolve(v); });
        };
    }
    static NativeCall fail(const Arguments& a) {
        return [withError = a.boolean(0)](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve,
                                          const RCTPromiseRejectBlock& reject) {
            self(m).record("fail");
            // fail(true) rejects with an Error of code 7 that carries a detail entry; fail(false)
            // passes null in its place, with the same code string and message.
            reject("E_TEST", "it failed",
                   withError ? foundation::Error::make("Test.Domain", 7, {{"detail", "more"}}) : nullptr);
            resolve(Value("too late"));  // ignored: the promise is settled
        };
    }
    static NativeCall forget(const Arguments&) {
        return [](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
            self(m).record("forget");
        };
    }
    static NativeCall callMeBack(const Arguments& a) {
        return [cb = a.callback(0)](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
            self(m).record("callMeBack");
            cb({Value(1), Value("two")});
            cb({Value(3)});  // ignored: a callback runs once
        };
    }
    static NativeCall count(const Arguments& a) {
        return [n = a.number(0)](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
            // The number is wrapped in a Value so that a test can read it from received.
            self(m).record("count", Value(n));
        };
    }
    static NativeCall addListener(const Arguments& a) {
        return [name = a.text(0)](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
            // The qualified name calls the base class's version directly. Neither this nor
            // removeListeners adds an entry to calls.
            self(m).RCTEventEmitter::addListener(name);
        };
    }
    static NativeCall removeListeners(const Arguments& a) {
        return [n = a.number(0)](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
            self(m).RCTEventEmitter::removeListeners(n);
        };
    }
};

inline std::shared_ptr<TurboModule> TestModule::getTurboModule(const TurboModule::InitParams& params) {
    return std::make_shared<TestModuleJSI>(params);
}

// An inline variable, so the module is registered once for the program however many source files
// include this header.
inline const jsruntime::ModuleRegistrar registerTestModule("RCTTestModule",
                                                           [] { return std::make_shared<TestModule>(); });

// A bundle that runs `body` when the app starts, with `props` bound to the initial properties.
inline std::string app(const std::string& body) {
    // The line break after the body keeps a // comment at its end from swallowing the closing
    // brackets.
    return "AppRegistry.registerComponent('Corvela', () => (props) => {\n" + body + "\n});\n";
}

// The instance the harness's runtime set up for "TestModule", once the script has used it.
template <typename Harness>
std::shared_ptr<TestModule> testModule(Harness& h) {
    // Gives an empty pointer when the module found is of another class. Being a template, it asks
    // only for a factory member with moduleForName, so this header need not include the harness.
    return std::dynamic_pointer_cast<TestModule>(h.factory->moduleForName("TestModule"));
}

}  // namespace script_test
