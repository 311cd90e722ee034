#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "platform/foundation/Value.h"

struct OpaqueJSContext;
struct OpaqueJSValue;

namespace jsruntime {

class Runtime;

// Hands an event to the script's emitter with the body built by a script function prepared for
// the body's shape (its keys, nested records included), so that an event costs one call into
// the engine, its leaf values passed as arguments, instead of one engine call per property.
// A stream of events of one kind (region events) thus pays for its property names once.
//
// The body the listener sees is the one Runtime::toScript makes: the same keys in the same
// order, each leaf (number, text, list, object) converted by toScript; records become plain
// objects whose properties are the object's own. Bodies it does not prepare (not a record, a
// key that is not a plain name, too many leaves) are left to the caller.
//
// Threads: the runtime's JavaScript thread only; owned by the runtime, destroyed before its
// context.
class EventObjectFactory {
public:
    EventObjectFactory(OpaqueJSContext* context, const Runtime& runtime);
    ~EventObjectFactory();
    EventObjectFactory(const EventObjectFactory&) = delete;
    EventObjectFactory& operator=(const EventObjectFactory&) = delete;

    // Calls emit(name, body-as-object). False, having done nothing, when the body is not of a
    // shape it prepares; `*exception` is what the call threw, if anything.
    bool emit(OpaqueJSValue* emitFunction, const std::string& name, const foundation::Value& body,
              const OpaqueJSValue** exception);

    // Leaves passed as arguments at most; a larger body is left to the caller.
    static constexpr std::size_t kMaxLeaves = 32;

private:
    // Appends the shape of `record` to shape_ and its leaves to leaves_; false when it is not
    // one this prepares.
    bool describe(const foundation::Record& record);
    OpaqueJSValue* functionFor(const std::string& shape);
    // The script string for leaf `slot`: kept while the slot's text repeats from one event to the
    // next (an event's kind, its name), made anew otherwise.
    const OpaqueJSValue* textFor(std::size_t slot, const std::string& text);

    // A text kept as a protected script string; `value` is null until the text repeats.
    struct KeptText {
        std::string text;
        const OpaqueJSValue* value = nullptr;
    };
    static constexpr std::size_t kMaxKeptText = 64;  // longer texts are made every time

    OpaqueJSContext* context_;
    const Runtime& runtime_;
    std::string shape_;                                      // reused: no allocation per event
    const foundation::Value* leaves_[kMaxLeaves] = {};       // the body's leaves, in shape order
    std::size_t leafCount_ = 0;
    std::unordered_map<std::string, OpaqueJSValue*> functions_;  // protected; null: not preparable
    KeptText name_;
    KeptText leafTexts_[kMaxLeaves];
};

}  // namespace jsruntime
