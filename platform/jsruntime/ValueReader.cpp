#include "platform/jsruntime/ValueReader.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "platform/foundation/ProcessMemory.h"
#include "platform/jsruntime/ScriptText.h"

namespace jsruntime {

using foundation::List;
using foundation::Record;
using foundation::Value;

std::size_t ValueReader::Seen::find(const OpaqueJSValue* key) const {
    if (slots_.empty()) return npos;
    for (std::size_t i = hash(key) & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
        if (slots_[i].key == key) return slots_[i].index;
        if (!slots_[i].key) return npos;
    }
}

void ValueReader::Seen::reserve(std::size_t more) {
    if ((size_ + more) * 2 <= slots_.size()) return;
    std::size_t length = std::max<std::size_t>(64, slots_.size() * 2);
    while (length < (size_ + more) * 2) length *= 2;
    std::vector<Slot> old(length);
    old.swap(slots_);
    size_ = 0;
    for (const Slot& slot : old)
        if (slot.key) insert(slot.key, slot.index);
}

void ValueReader::Seen::insert(const OpaqueJSValue* key, std::size_t index) {
    if ((size_ + 1) * 2 > slots_.size()) reserve(1);
    std::size_t i = hash(key) & (slots_.size() - 1);
    while (slots_[i].key) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = Slot{key, index};
    ++size_;
}

std::size_t ValueReader::Seen::hash(const OpaqueJSValue* key) {
    // Cells are 16-byte aligned; the multiply spreads the rest over the high bits taken.
    const auto bits = reinterpret_cast<std::uintptr_t>(key) >> 4;
    return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32);
}

ValueReader::ValueReader(const OpaqueJSContext* context, const OpaqueJSValue* objectKeys, const RecordShape* shape)
    : context_(context), objectKeys_(objectKeys), shape_(shape) {}

ValueReader::~ValueReader() {
    if (kept_) JSValueUnprotect(context_, kept_);
    for (const auto& name : names_) JSValueUnprotect(context_, name.key);
    if (lengthName_) JSStringRelease(lengthName_);
}

void ValueReader::keep(JSObjectRef object) {
    if (!kept_) {
        // No prototype: storing an index then finds no setter of the script's on the way.
        kept_ = JSObjectMake(context_, nullptr, nullptr);
        JSObjectSetPrototype(context_, kept_, JSValueMakeNull(context_));
        JSValueProtect(context_, kept_);
    }
    JSObjectSetPropertyAtIndex(context_, kept_, keptCount_++, object, nullptr);
}

Value ValueReader::read(JSValueRef value) {
    int height = 0;
    return readValue(value, JSValueGetType(context_, value), 0, height);
}

void ValueReader::take(std::size_t values) {
    count_ += values;
    if (count_ > kMaxValues)
        throw ConversionError("it holds more than " + std::to_string(kMaxValues) + " values");
}

void ValueReader::check(JSValueRef exception) {
    if (!exception) return;
    std::string text = "an exception";
    if (JSStringRef string = JSValueToStringCopy(context_, exception, nullptr)) {
        text = displayTextFromScript(string);
        JSStringRelease(string);
    }
    throw ConversionError("reading it threw " + text);
}

std::string ValueReader::readString(JSValueRef value) {
    JSValueRef exception = nullptr;
    JSStringRef string = JSValueToStringCopy(context_, value, &exception);
    check(exception);
    auto text = textFromScript(string);
    JSStringRelease(string);
    if (!text) throw ConversionError("it holds a string with a lone surrogate");
    return std::move(*text);
}

std::size_t ValueReader::readLength(JSObjectRef object) {
    // Made on first use: most arguments hold no list.
    if (!lengthName_) lengthName_ = JSStringCreateWithUTF8CString("length");
    JSValueRef exception = nullptr;
    JSValueRef length = JSObjectGetProperty(context_, object, lengthName_, &exception);
    check(exception);
    const double n = JSValueToNumber(context_, length, &exception);
    check(exception);
    // Checked before anything is allocated: a sparse array may claim 2^32 - 1 elements.
    if (n > static_cast<double>(kMaxValues - count_))
        throw ConversionError("it holds an array of length " + std::to_string(static_cast<unsigned long long>(n)) +
                              ", more than the " + std::to_string(kMaxValues) + " values allowed");
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

const std::string& ValueReader::readName(std::size_t index, JSValueRef key) {
    // Records of one shape list the same names in the same order, mostly as the very same engine
    // strings: the name at this position is read again only when the string differs.
    if (index < names_.size()) {
        Name& name = names_[index];
        if (name.key == key) return name.text;
        // An equal string is held from now on: the engine gives the records of one shape the same
        // strings from their second on, so the next record matches by address.
        if (!JSValueIsStrictEqual(context_, name.key, key)) name.text = readString(key);
        JSValueUnprotect(context_, name.key);
        JSValueProtect(context_, key);  // a protected string keeps its address for no other value
        name.key = key;
        return name.text;
    }
    std::string text = readString(key);
    JSValueProtect(context_, key);
    names_.push_back(Name{key, std::move(text)});
    return names_.back().text;
}

Value ValueReader::readValue(JSValueRef value, int type, int depth, int& height) {
    height = 0;
    switch (type) {
        case kJSTypeBoolean: take(1); return JSValueToBoolean(context_, value);
        case kJSTypeNumber: take(1); return JSValueToNumber(context_, value, nullptr);
        case kJSTypeString: take(1); return readString(value);
        case kJSTypeObject: break;
        default: take(1); return {};  // undefined, null, symbols
    }
    // A value of object type is the object itself: no conversion call is needed.
    auto object = const_cast<JSObjectRef>(value);
    if (JSObjectIsFunction(context_, object)) {
        take(1);
        return {};
    }
    return readObject(object, depth, height);
}

std::uint32_t ValueReader::complete(Record& record) const {
    const auto& keys = shape_->keys;
    std::size_t k = 0;
    for (const auto& entry : record) {
        while (k < keys.size() && keys[k].first < entry.first) ++k;
        if (k == keys.size() || keys[k].first != entry.first) return 0;
    }
    std::uint32_t added = 0;
    auto hint = record.begin();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        while (hint != record.end() && hint->first < keys[i].first) ++hint;
        if (hint != record.end() && hint->first == keys[i].first) continue;
        if (keys[i].second.isNull()) continue;
        hint = std::next(record.emplace_hint(hint, keys[i].first, keys[i].second));
        added |= std::uint32_t{1} << i;
    }
    return added;
}

Value ValueReader::readObject(JSObjectRef object, int depth, int& height, bool shaped) {
    const std::size_t slot = seen_.find(object);
    if (slot != Seen::npos) {
        const Read& read = reads_[slot];
        if (read.height < 0) throw ConversionError("it holds a cycle (an object inside itself)");
        if (depth + read.height > kMaxDepth)
            throw ConversionError("it is nested more than " + std::to_string(kMaxDepth) + " levels deep");
        take(read.count);
        height = read.height;
        if (!read.added || shaped) return read.value;
        // Met again where no shape applies: the record as the script holds it.
        Record record = read.value.asRecord();
        for (std::size_t i = 0; i < shape_->keys.size(); ++i)
            if (read.added & (std::uint32_t{1} << i)) record.erase(shape_->keys[i].first);
        return record;
    }
    if (depth >= kMaxDepth)
        throw ConversionError("it is nested more than " + std::to_string(kMaxDepth) + " levels deep");
    // Kept alive while the reader may meet it again: a getter's fresh object could otherwise be
    // collected and its address reused by another.
    keep(object);
    const std::size_t index = reads_.size();
    reads_.push_back(Read{{}, 0, -1});  // on the path being read until it is done
    seen_.insert(object, index);
    const std::size_t before = count_;
    std::uint32_t added = 0;
    Value result = readContainer(object, depth, height, shaped, added);
    reads_[index] = Read{result, count_ - before, height, added};
    return result;
}

Value ValueReader::readContainer(JSObjectRef object, int depth, int& height, bool shaped, std::uint32_t& added) {
    take(1);
    int inner = 0, h = 0;
    JSValueRef exception = nullptr;
    if (JSValueIsArray(context_, object)) {
        const std::size_t length = readLength(object);
        foundation::ProcessMemory::makeHugePageRoomFor(length);
        List list;
        list.reserve(length);
        const bool shapeElements = shape_ && depth == 0;
        bool roomMade = false;
        for (std::size_t i = 0; i < length; ++i) {
            JSValueRef element = JSObjectGetPropertyAtIndex(context_, object, static_cast<unsigned>(i), &exception);
            check(exception);
            const JSType type = JSValueGetType(context_, element);
            auto elementObject = type == kJSTypeObject ? const_cast<JSObjectRef>(element) : nullptr;
            if (elementObject && !roomMade) {
                // A list of objects is mostly one of records: room for them all at once.
                roomMade = true;
                const std::size_t left = length - i;
                if (reads_.size() + left > reads_.capacity())
                    reads_.reserve(std::max(reads_.size() + left, reads_.capacity() * 2));
                seen_.reserve(left);
            }
            if (shapeElements && elementObject && !JSObjectIsFunction(context_, elementObject))
                list.push_back(readObject(elementObject, depth + 1, h, true));
            else
                list.push_back(readValue(element, type, depth + 1, h));
            inner = std::max(inner, h);
        }
        height = inner + 1;
        return list;
    }
    JSValueRef argument = object;
    JSValueRef keys = JSObjectCallAsFunction(context_, const_cast<JSObjectRef>(objectKeys_), nullptr, 1, &argument,
                                             &exception);
    check(exception);
    auto keyList = const_cast<JSObjectRef>(keys);  // the engine's Object.keys gives an array
    const std::size_t count = readLength(keyList);
    foundation::ProcessMemory::makeHugePageRoomFor(count);
    Record record;
    for (std::size_t i = 0; i < count; ++i) {
        JSValueRef key = JSObjectGetPropertyAtIndex(context_, keyList, static_cast<unsigned>(i), &exception);
        check(exception);
        JSValueRef element = JSObjectGetPropertyForKey(context_, object, key, &exception);
        check(exception);
        const JSType type = JSValueGetType(context_, element);
        if (type == kJSTypeUndefined || type == kJSTypeNull) continue;
        auto elementObject = type == kJSTypeObject ? const_cast<JSObjectRef>(element) : nullptr;
        if (elementObject && JSObjectIsFunction(context_, elementObject)) continue;
        // Copied out before the value is read: reading it may meet another shape and renew the name.
        std::string name = readName(i, key);
        Value converted =
            elementObject ? readObject(elementObject, depth + 1, h) : readValue(element, type, depth + 1, h);
        inner = std::max(inner, h);
        // The engine lists names once each; mostly in the record's own order, so the hint holds.
        record.emplace_hint(record.end(), std::move(name), std::move(converted));
    }
    height = inner + 1;
    if (shaped) added = complete(record);
    return record;
}

}  // namespace jsruntime
