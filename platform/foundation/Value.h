#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <string>
#include <variant>
#include <vector>

namespace foundation {

// Base of the platform's objects that travel inside values (URL, user activity, error…).
class Object {
public:
    virtual ~Object() = default;
    // The kind as the platform names it in messages: "NSURL", "NSError", …
    virtual std::string className() const = 0;
    virtual std::string description() const { return "<" + className() + ">"; }
    // Equality of content where the kind has one (a date, data); identity otherwise.
    virtual bool isEqual(const Object& other) const { return this == &other; }
};

class Value;
using List = std::vector<Value>;
// Keyed by text; the order of keys is not part of any contract.
using Record = std::map<std::string, Value>;

// One value as the platform passes it around: no value, boolean, integer, double, text, list,
// record, or a platform object. Lists and records are immutable once built and shared on copy,
// so a Value is cheap to copy and safe to read from any thread.
//
// Booleans, integers and doubles are all numbers: each answers doubleValue and boolValue, and
// the kind is kept (an integer stays an integer). Integers span the signed and the unsigned
// 64-bit ranges, as the platform's number objects do: 2^64-1 stays a positive number. Text answers doubleValue and boolValue as the
// platform's string does, but is never a number. Any other kind asked for them raises
// PlatformException.
class Value {
public:
    enum class Kind { Null, Boolean, Integer, Double, Text, List, Record, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    Value(I i) {
        if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
            if (i > static_cast<I>(INT64_MAX)) {
                data_ = Unsigned{static_cast<std::uint64_t>(i)};
                return;
            }
        }
        data_ = static_cast<std::int64_t>(i);
    }
    Value(double d) : data_(d) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(List l) : data_(std::make_shared<const List>(std::move(l))) {}
    Value(Record r) : data_(std::make_shared<const Record>(std::move(r))) {}
    template <std::derived_from<Object> T>
    Value(std::shared_ptr<T> o) : data_(std::shared_ptr<const Object>(std::move(o))) {}

    static Value list(std::initializer_list<Value> items) { return Value(List(items)); }
    static Value record(std::initializer_list<Record::value_type> items) { return Value(Record(items)); }

    Kind kind() const { return data_.index() == kUnsignedIndex ? Kind::Integer : static_cast<Kind>(data_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isNumber() const { return kind() == Kind::Boolean || kind() == Kind::Integer || kind() == Kind::Double; }
    bool isBoolean() const { return kind() == Kind::Boolean; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isText() const { return kind() == Kind::Text; }
    bool isList() const { return kind() == Kind::List; }
    bool isRecord() const { return kind() == Kind::Record; }
    bool isObject() const { return kind() == Kind::Object; }

    // Numbers and text only; any other kind raises PlatformException.
    double doubleValue() const;
    bool boolValue() const;
    // Numbers only: an integer as it is, a double truncated toward zero (saturating), a boolean 0 or 1.
    // An integer beyond the signed range saturates.
    std::int64_t integerValue() const;
    // An integer of 2^63 or more: beyond what integerValue can give.
    bool isUnsignedBeyondSigned() const { return data_.index() == kUnsignedIndex; }
    // The integer as an unsigned 64-bit word (a negative one in two's complement).
    std::uint64_t unsignedValue() const;

    // The contents of one kind; asking a value of another kind raises PlatformException.
    const std::string& text() const;
    const List& asList() const;
    const Record& asRecord() const;
    const std::shared_ptr<const Object>& object() const;

    // The platform object inside, when it is of type T; else none.
    template <std::derived_from<Object> T>
    std::shared_ptr<const T> objectAs() const {
        if (!isObject()) return nullptr;
        return std::dynamic_pointer_cast<const T>(std::get<std::shared_ptr<const Object>>(data_));
    }

    // Record lookup: the value under `key`, or none when the record holds nothing there.
    // A value that is not a record raises PlatformException, as the platform does.
    std::optional<Value> objectForKey(const std::string& key) const;

    // The kind as the platform names it in an unrecognized-selector reason.
    std::string kindName() const;
    // A readable rendering for logs and diagnostics.
    std::string description() const;

    // Equality of content: numbers compare by value across kinds (true == 1 == 1.0), as the
    // platform's number objects do; objects by identity.
    friend bool operator==(const Value& a, const Value& b);

private:
    struct Unsigned {
        std::uint64_t value;
    };
    static constexpr std::size_t kUnsignedIndex = 8;
    std::variant<std::monostate, bool, std::int64_t, double, std::string, std::shared_ptr<const List>,
                 std::shared_ptr<const Record>, std::shared_ptr<const Object>, Unsigned>
        data_;
};

}  // namespace foundation
