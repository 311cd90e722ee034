#include "platform/jsruntime/EventObjectFactory.h"

#include <JavaScriptCore/JavaScript.h>

#include "platform/jsruntime/Runtime.h"
#include "platform/jsruntime/ScriptText.h"

namespace jsruntime {
namespace {

using foundation::Record;
using foundation::Value;

// Shapes kept at most; a body whose keys keep changing makes new ones, so the set is renewed
// when full rather than left to grow.
constexpr std::size_t kMaxShapes = 64;

// A name that an object literal takes as written and that sets an own property there:
// "__proto__" would set the prototype instead.
bool isPlainName(const std::string& key) {
    if (key.empty() || (key.size() == 9 && key.compare(0, 9, "__proto__", 9) == 0)) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
        if (!letter && (i == 0 || c < '0' || c > '9')) return false;
    }
    return true;
}

// The script function for a shape: "{a,b{c,d},e}" (a record with leaves a and e and a nested
// record b) becomes function (emit, name, a0, a1, a2, a3) { emit(name, {a: a0, b: {c: a1,
// d: a2}, e: a3}); }.
std::string sourceFor(const std::string& shape, std::size_t leaves) {
    std::string parameters = "emit, name";
    for (std::size_t i = 0; i < leaves; ++i) parameters += ", a" + std::to_string(i);
    std::string literal;
    std::size_t leaf = 0;
    for (std::size_t i = 0; i < shape.size();) {
        const char c = shape[i];
        if (c == '{' || c == '}' || c == ',') {
            literal += c;
            ++i;
            continue;
        }
        const std::size_t end = shape.find_first_of("{},", i);
        literal.append(shape, i, end - i).append(": ");
        if (shape[end] != '{') literal += "a" + std::to_string(leaf++);
        i = end;
    }
    return "(function (" + parameters + ") { emit(name, " + literal + "); })";
}

}  // namespace

EventObjectFactory::EventObjectFactory(OpaqueJSContext* context, const Runtime& runtime)
    : context_(context), runtime_(runtime) {}

EventObjectFactory::~EventObjectFactory() {
    for (auto& entry : functions_)
        if (entry.second) JSValueUnprotect(context_, entry.second);
    if (name_.value) JSValueUnprotect(context_, name_.value);
    for (const KeptText& kept : leafTexts_)
        if (kept.value) JSValueUnprotect(context_, kept.value);
}

JSValueRef EventObjectFactory::textFor(std::size_t slot, const std::string& text) {
    KeptText& kept = slot < kMaxLeaves ? leafTexts_[slot] : name_;
    if (kept.value && kept.text == text) return kept.value;
    JSStringRef string = scriptStringFromText(text);
    JSValueRef value = JSValueMakeString(context_, string);
    JSStringRelease(string);
    if (text.size() > kMaxKeptText) return value;
    if (kept.value) {
        JSValueUnprotect(context_, kept.value);
        kept.value = nullptr;
    }
    // Kept from the second time running: a text that changes with every event is never kept.
    if (kept.text == text) {
        JSValueProtect(context_, value);
        kept.value = value;
    } else {
        kept.text = text;
    }
    return value;
}

bool EventObjectFactory::describe(const Record& record) {
    shape_ += '{';
    bool first = true;
    for (const auto& [key, value] : record) {
        if (!isPlainName(key)) return false;
        if (!first) shape_ += ',';
        first = false;
        shape_ += key;
        if (value.isRecord()) {
            if (!describe(value.asRecord())) return false;
            continue;
        }
        if (leafCount_ == kMaxLeaves) return false;
        leaves_[leafCount_++] = &value;
    }
    shape_ += '}';
    return true;
}

JSObjectRef EventObjectFactory::functionFor(const std::string& shape) {
    if (auto it = functions_.find(shape); it != functions_.end()) return it->second;
    if (functions_.size() >= kMaxShapes) {
        for (auto& entry : functions_)
            if (entry.second) JSValueUnprotect(context_, entry.second);
        functions_.clear();
    }
    JSObjectRef function = nullptr;
    JSStringRef source = scriptStringFromText(sourceFor(shape, leafCount_));
    JSValueRef exception = nullptr;
    JSValueRef made = JSEvaluateScript(context_, source, nullptr, nullptr, 1, &exception);
    JSStringRelease(source);
    if (made && !exception && JSValueIsObject(context_, made)) {
        function = JSValueToObject(context_, made, nullptr);
        JSValueProtect(context_, function);
    }
    // A shape that could not be prepared stays unprepared: its events take the general way.
    functions_.emplace(shape, function);
    return function;
}

bool EventObjectFactory::emit(JSObjectRef emitFunction, const std::string& name, const Value& body,
                              JSValueRef* exception) {
    if (!body.isRecord()) return false;
    shape_.clear();
    leafCount_ = 0;
    if (!describe(body.asRecord())) return false;
    JSObjectRef function = functionFor(shape_);
    if (!function) return false;
    // On the stack, where the collector finds them while the later ones are made.
    JSValueRef arguments[kMaxLeaves + 2];
    arguments[0] = emitFunction;
    arguments[1] = textFor(kMaxLeaves, name);
    for (std::size_t i = 0; i < leafCount_; ++i) {
        const Value& leaf = *leaves_[i];
        arguments[2 + i] = leaf.isText() ? textFor(i, leaf.text()) : runtime_.toScript(leaf);
    }
    JSObjectCallAsFunction(context_, function, nullptr, 2 + leafCount_, arguments, exception);
    return true;
}

}  // namespace jsruntime
