#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/jsruntime/NativeCall.h"
#include "platform/jsruntime/RCTBridgeModule.h"
#include "platform/jsruntime/RCTManagedPointer.h"
#include "platform/jsruntime/ValueReader.h"

// The engine's value handle, kept opaque here so that bindings need none of the engine's headers.
struct OpaqueJSValue;

namespace jsruntime {

class Runtime;
class TurboModule;

using ScriptValue = const OpaqueJSValue*;

enum class MethodKind { Void, Promise };

// A call's script arguments as the runtime converted them (numbers, booleans, text, lists,
// records, no value), read on the JavaScript thread by a method's selector. Readers for a
// native type accept no value (giving 0, false, empty) and what the platform's objects answer
// for it (text read as a number or boolean as the platform's string reads it, a number as text
// by its description); they refuse any other kind with ArgumentError, which the script receives
// as a TypeError thrown by the call. A selector that hands the value over unconverted (value())
// leaves its kind to the method.
class Arguments {
public:
    struct Slot {
        foundation::Value value;
        RCTResponseSenderBlock callback;              // set when the argument was a function
        std::shared_ptr<RCTManagedPointer> record;   // set when a conversion selector made a record
    };

    // Refers to the names and slots, which must outlive it (it lives for one selector call).
    Arguments(const std::string& moduleName, std::string_view methodName, const std::vector<Slot>& slots)
        : moduleName_(moduleName), methodName_(methodName), slots_(slots) {}

    std::size_t count() const { return slots_.size(); }
    // The converted value; no value beyond the arguments given.
    const foundation::Value& value(std::size_t index) const;
    double number(std::size_t index) const;
    bool boolean(std::size_t index) const;
    std::string text(std::size_t index) const;
    foundation::List list(std::size_t index) const;
    // An empty block for no value.
    RCTResponseSenderBlock callback(std::size_t index) const;
    // The record made by the argument's conversion selector, or none.
    std::shared_ptr<RCTManagedPointer> record(std::size_t index) const;

private:
    [[noreturn]] void refuse(std::size_t index, const char* expected) const;

    const std::string& moduleName_;
    std::string_view methodName_;
    const std::vector<Slot>& slots_;
};

class ArgumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// NativeCall: a native call bound to its arguments; runs on the module queue. A promise method
// settles its promise through the two blocks (empty for a void method).
// A method's selector: reads the converted arguments (JavaScript thread) and binds the call.
using Selector = NativeCall (*)(const Arguments& arguments);
// What the script's call of a method runs (JavaScript thread); returns the call's script value.
using HostFunction = ScriptValue (*)(Runtime& runtime, TurboModule& turboModule, const ScriptValue* arguments,
                                     std::size_t count);

// A bound call on its way to the module queue, with what it needs there. It refers to its
// module through the host object, which the runtime keeps (and the module with it) until every
// call posted has run; `methodName`, for the log line of a call that throws, must live as long
// (the bindings pass literals). The promise's blocks are there for a promise method only. Kept
// small: a burst of void calls writes one of these per call.
struct ModuleCall {
    struct Promise {
        RCTPromiseResolveBlock resolve;
        RCTPromiseRejectBlock reject;
    };

    const TurboModule* turboModule = nullptr;
    std::string_view methodName;
    NativeCall call;
    std::unique_ptr<Promise> promise;

    // Module queue. A call that throws is logged and rejects its promise; it never throws.
    void run() const;
};

struct MethodMetadata {
    std::size_t argCount = 0;
    HostFunction invoker = nullptr;
};

// The method map: script method names in the order they were added.
class MethodMap {
public:
    // The entry for `name`, added at the end when missing.
    MethodMetadata& operator[](const std::string& name);
    const MethodMetadata* find(const std::string& name) const;
    const std::vector<std::pair<std::string, MethodMetadata>>& entries() const { return entries_; }

private:
    std::vector<std::pair<std::string, MethodMetadata>> entries_;
};

// The host object that stands for one native module in the script: its method map gives each
// script method an argument count and a host function, and its conversion table names the
// converter (RCTConvert) for arguments that become typed records. The runtime places one script
// function per entry of the map on the module object; other names give nothing.
//
// invokeObjCMethod performs a call: it converts the arguments on the JavaScript thread, posts the
// bound call to the module queue, where calls run one at a time in the order the script made
// them, and then makes the promise of a promise method (what the call settles reaches the script
// after the task that made it). Filled in the constructor, then read only.
class TurboModule {
public:
    struct InitParams {
        std::string moduleName;
        std::shared_ptr<RCTBridgeModule> instance;
    };

    explicit TurboModule(const InitParams& params);
    virtual ~TurboModule();
    TurboModule(const TurboModule&) = delete;
    TurboModule& operator=(const TurboModule&) = delete;

    // Nothing for a void method (undefined), the promise for a promise method. Throws
    // ArgumentError, before any promise is made or anything is posted, when an argument cannot
    // cross (ValueReader) or a selector refuses one; the module is then not called. The message
    // names the module, the method and the argument.
    // `methodName` must outlive every call made through it (see ModuleCall).
    ScriptValue invokeObjCMethod(Runtime& runtime, MethodKind kind, std::string_view methodName, Selector selector,
                                 const ScriptValue* arguments, std::size_t count);

    // Names `selector` as the converter of argument `argIndex` of `methodName`. The method must be
    // in the map already (its argument count sizes the table): throws std::logic_error otherwise.
    void setMethodArgConversionSelector(const std::string& methodName, std::size_t argIndex,
                                        const std::string& selector);
    std::optional<std::string> methodArgConversionSelector(std::string_view methodName, std::size_t argIndex) const;
    // Per method with any conversion: one slot per argument.
    const std::vector<std::pair<std::string, std::vector<std::optional<std::string>>>>& methodArgConversionSelectors()
        const {
        return conversions_;
    }

    // Gives argument `argIndex` of `methodName` a shape for the records directly inside it when it
    // is a list (ValueReader::RecordShape). The method must be in the map already: throws
    // std::logic_error otherwise.
    void setMethodArgRecordShape(const std::string& methodName, std::size_t argIndex,
                                 ValueReader::RecordShape shape);

    const MethodMap& methodMap() const { return methodMap_; }
    const std::string& name() const { return name_; }
    const std::shared_ptr<RCTBridgeModule>& instance() const { return instance_; }

protected:
    MethodMap methodMap_;

private:
    std::string name_;
    std::shared_ptr<RCTBridgeModule> instance_;
    std::vector<std::pair<std::string, std::vector<std::optional<std::string>>>> conversions_;
    struct ShapedArgument {
        std::string methodName;
        std::size_t argIndex;
        ValueReader::RecordShape shape;
    };
    std::vector<ShapedArgument> shapes_;
    const ValueReader::RecordShape* recordShape(std::string_view methodName, std::size_t argIndex) const;
    // The method in the map with an argument `argIndex`; throws std::logic_error naming what the
    // caller meant to do (`purpose`) to its arguments otherwise.
    const MethodMetadata* methodWithArgument(const std::string& methodName, std::size_t argIndex,
                                             const char* purpose) const;
};

// The typed-module protocol: a module class that the script can call gives the runtime its host
// object, once per instance that the runtime sets up.
class RCTTurboModule {
public:
    virtual ~RCTTurboModule() = default;
    virtual std::shared_ptr<TurboModule> getTurboModule(const TurboModule::InitParams& params) = 0;
};

}  // namespace jsruntime
