/*
 * Carries a script's call of a native method from the JavaScript thread to the module queue.
 * invokeObjCMethod turns the script's arguments into slots, lets the method's selector read them
 * through Arguments and bind a ModuleCall, posts it, and returns undefined or a promise;
 * ModuleCall::run later performs it on the module's instance. The method map, converter table and
 * shape table steer this: methods are added first, then the converters and shapes that refer to
 * them, and calls read all three without a lock. A refused argument throws into the script's call,
 * whereas a failure on the module queue is logged and rejects the promise, if there is one.
 */
#include "platform/jsruntime/TurboModule.h"

#include <algorithm>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/ProcessMemory.h"
#include "platform/foundation/SystemLog.h"
#include "platform/jsruntime/RCTConvert.h"
#include "platform/jsruntime/Runtime.h"
#include "platform/jsruntime/ValueReader.h"

namespace jsruntime {

using foundation::Value;

// One shared null answers for an index past the given arguments, so readers treat a missing
// argument like null. For a given argument the reference points into the slots and lasts no longer
// than they do.
const Value& Arguments::value(std::size_t index) const {
    static const Value none;
    return index < slots_.size() ? slots_[index].value : none;
}

// A slot with a callback has a null value, so it is named as a function here rather than by its
// value's kind. Indexes count from zero: a bad second argument is reported as argument 1.
void Arguments::refuse(std::size_t index, const char* expected) const {
    throw ArgumentError(moduleName_ + "." + std::string(methodName_) + "(): argument " + std::to_string(index) + " must be " +
                        expected + ", not " + (index < slots_.size() && slots_[index].callback ? "a function"
                                                                                               : value(index).kindName()));
}

double Arguments::number(std::size_t index) const {
    const Value& v = value(index);
    // A function leaves its slot's value null too, so null alone does not mean absent. When
    // callback() is set the shortcut is skipped and the argument is refused below; without that
    // test a function would read as 0. The other readers use the same test.
    if (v.isNull() && !callback(index)) return 0;
    // Text answers as the platform's string does ("3" gives 3); other kinds have no number.
    if (!v.isNumber() && !v.isText()) refuse(index, "a number");
    return v.doubleValue();
}

bool Arguments::boolean(std::size_t index) const {
    const Value& v = value(index);
    if (v.isNull() && !callback(index)) return false;
    if (!v.isNumber() && !v.isText()) refuse(index, "a boolean");
    return v.boolValue();
}

std::string Arguments::text(std::size_t index) const {
    const Value& v = value(index);
    if (v.isNull() && !callback(index)) return {};
    // A number or boolean reaches a text parameter as its description ("12").
    if (v.isNumber()) return v.description();
    if (!v.isText()) refuse(index, "a string");
    return v.text();
}

foundation::List Arguments::list(std::size_t index) const {
    const Value& v = value(index);
    if (v.isNull() && !callback(index)) return {};
    if (!v.isList()) refuse(index, "an array");
    return v.asList();
}

// A missing or null argument gives an empty block, which the method must test before calling it;
// text or a number is refused.
RCTResponseSenderBlock Arguments::callback(std::size_t index) const {
    if (index >= slots_.size()) return {};
    if (!slots_[index].callback && !slots_[index].value.isNull()) refuse(index, "a function");
    return slots_[index].callback;
}

// Never refuses: null comes back for a missing argument, for one without a converter and for one
// that was not a plain object.
std::shared_ptr<RCTManagedPointer> Arguments::record(std::size_t index) const {
    return index < slots_.size() ? slots_[index].record : nullptr;
}

// The reference points into the vector, and adding another method may move its entries, so it must
// not be held across a later addition.
MethodMetadata& MethodMap::operator[](const std::string& name) {
    for (auto& entry : entries_)
        if (entry.first == name) return entry.second;
    entries_.emplace_back(name, MethodMetadata{});
    return entries_.back().second;
}

const MethodMetadata* MethodMap::find(const std::string& name) const {
    for (const auto& entry : entries_)
        if (entry.first == name) return &entry.second;
    return nullptr;
}

TurboModule::TurboModule(const InitParams& params) : name_(params.moduleName), instance_(params.instance) {}

TurboModule::~TurboModule() = default;

const MethodMetadata* TurboModule::methodWithArgument(const std::string& methodName, std::size_t argIndex,
                                                    const char* purpose) const {
    const MethodMetadata* method = methodMap_.find(methodName);
    if (!method)
        throw std::logic_error("No method \"" + methodName + "\" to " + purpose + " the arguments of");
    // An argCount of 2 admits indexes 0 and 1, and a count still at 0 admits none, so the count
    // must be set before converters or shapes are named.
    if (argIndex >= method->argCount)
        throw std::logic_error("Method \"" + methodName + "\" has no argument " + std::to_string(argIndex));
    return method;
}

void TurboModule::setMethodArgConversionSelector(const std::string& methodName, std::size_t argIndex,
                                                 const std::string& selector) {
    const MethodMetadata* method = methodWithArgument(methodName, argIndex, "convert");
    for (auto& entry : conversions_) {
        if (entry.first == methodName) {
            // Naming a converter again for the same argument replaces the earlier one.
            entry.second[argIndex] = selector;
            return;
        }
    }
    // Sized once, from the count as it stands now: argCount 3 with argIndex 1 gives none,
    // selector, none. Later calls index this row directly, so the count must not grow afterwards.
    std::vector<std::optional<std::string>> slots(method->argCount);
    slots[argIndex] = selector;
    conversions_.emplace_back(methodName, std::move(slots));
}

std::optional<std::string> TurboModule::methodArgConversionSelector(std::string_view methodName,
                                                                    std::size_t argIndex) const {
    for (const auto& entry : conversions_)
        if (entry.first == methodName && argIndex < entry.second.size()) return entry.second[argIndex];
    return std::nullopt;
}

void TurboModule::setMethodArgRecordShape(const std::string& methodName, std::size_t argIndex,
                                          ValueReader::RecordShape shape) {
    methodWithArgument(methodName, argIndex, "shape");
    shapes_.push_back(ShapedArgument{methodName, argIndex, std::move(shape)});
}

// The first match wins, so a second shape for the same argument has no effect, unlike a second
// converter.
const ValueReader::RecordShape* TurboModule::recordShape(std::string_view methodName, std::size_t argIndex) const {
    for (const auto& entry : shapes_)
        if (entry.argIndex == argIndex && entry.methodName == methodName) return &entry.shape;
    return nullptr;
}

ScriptValue TurboModule::invokeObjCMethod(Runtime& runtime, MethodKind kind, std::string_view methodName,
                                          Selector selector, const ScriptValue* arguments, std::size_t count) {
    // One slot per argument the script passed, which may be fewer or more than the method
    // declares.
    std::vector<Arguments::Slot> slots(count);
    for (std::size_t i = 0; i < count; ++i) {
        Arguments::Slot& slot = slots[i];
        if (runtime.isFunction(arguments[i])) {
            slot.callback = runtime.makeCallback(arguments[i]);
            continue;
        }
        try {
            slot.value = runtime.toValue(arguments[i], shapes_.empty() ? nullptr : recordShape(methodName, i));
        } catch (const ConversionError& e) {
            // toValue is given neither the names nor the index, so they are added to its message
            // here.
            throw ArgumentError(name_ + "." + std::string(methodName) + "(): argument " + std::to_string(i) +
                                " cannot cross to native code: " + e.what());
        }
    }
    // Only once every argument has crossed. Only a plain object becomes a record; any other value
    // reaches the method as it is.
    if (!conversions_.empty())
        for (std::size_t i = 0; i < count; ++i)
            if (auto converter = methodArgConversionSelector(methodName, i); converter && slots[i].value.isRecord())
                slots[i].record = RCTConvert::convert(*converter, slots[i].value);

    // The largest single argument counts, not the sum, and only its top level: a list of 500
    // beside a record of 3 gives 500, while text, numbers and functions give 0.
    std::size_t entries = 0;
    for (const Arguments::Slot& slot : slots)
        entries = std::max(entries, slot.value.isList()     ? slot.value.asList().size()
                                    : slot.value.isRecord() ? slot.value.asRecord().size()
                                                            : 0);
    if (foundation::ProcessMemory::isBulk(entries)) {
        // Ahead of the call, room for what it builds on the module queue, and on the main thread,
        // where the app keeps it.
        runtime.postToModuleQueue(ModuleCall{
            this, methodName,
            [](RCTBridgeModule&, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
                foundation::ProcessMemory::makeHugePageRoom();
                dispatch::main().async([] { foundation::ProcessMemory::makeHugePageRoom(); });
            },
            nullptr});
    }
    // The slots end with this function while the bound call runs later on another thread, so a
    // selector must store in the call its own copies of what it reads. If it refuses an argument,
    // the exception leaves before a promise is reserved.
    ModuleCall bound{this, methodName, selector(Arguments(name_, methodName, slots)), nullptr};
    if (kind == MethodKind::Void) {
        runtime.postToModuleQueue(std::move(bound));
        return runtime.undefined();
    }
    // The call crosses first and the engine makes the promise meanwhile: what the call settles
    // runs on this thread only after this task, by which time the promise is there.
    auto blocks = runtime.reservePromise();
    // Only the two blocks move into the call; blocks.slot stays behind for makePromise below.
    bound.promise = std::make_unique<ModuleCall::Promise>(
        ModuleCall::Promise{std::move(blocks.resolve), std::move(blocks.reject)});
    runtime.postToModuleQueue(std::move(bound));
    return runtime.makePromise(blocks.slot);
}

namespace {
// What a void method's call is handed in place of the promise's blocks.
const RCTPromiseResolveBlock noResolve;
const RCTPromiseRejectBlock noReject;
}  // namespace

// The instance is dereferenced without a check, so the host object must have been created with
// one.
void ModuleCall::run() const {
    const RCTPromiseRejectBlock& reject = promise ? promise->reject : noReject;
    try {
        call(*turboModule->instance(), promise ? promise->resolve : noResolve, reject);
    } catch (const std::exception& e) {
        // A module that throws must not take the queue down with it; the script hears of it.
        foundation::SystemLog::write("Native module call " + turboModule->name() + "." + std::string(methodName) +
                                     " failed: " + e.what());
        // Without this, a promise whose call threw before settling it would stay pending. A void
        // call has the empty block here, so its failure ends with the log line.
        if (reject) reject("EUNSPECIFIED", e.what(), nullptr);
    }
}

}  // namespace jsruntime
