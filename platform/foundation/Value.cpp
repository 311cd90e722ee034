/*
 * Reads a Value as a number, truth value, text or container, depending on the kind it holds, and
 * raises PlatformException when the kind has no such reading. An integer has two storage forms,
 * signed and, from 2^63 up, unsigned, so code that takes an integer out must ask
 * isUnsignedBeyondSigned() first: std::get on the wrong form throws. Rendering and comparison are
 * built on these accessors and go down into lists and records recursively.
 */
#include "platform/foundation/Value.h"

#include <charconv>
#include <cstdlib>
#include <cmath>
#include <limits>

#include "platform/foundation/PlatformException.h"

namespace foundation {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The leading decimal number of `s` (after white space), as the platform's string reads it;
// 0 when the text does not begin with one. Hexadecimal, "inf" and "nan" are not numbers here.
double leadingDouble(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    const std::size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "." and "-"
    // give 0.
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0.0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent is looked at ahead with j and taken only when a digit follows: "2e3x" gives
        // 2000, but "2e+x" ends before the "e" and gives 2.
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (j < s.size() && isDigit(s[j])) {
            while (j < s.size() && isDigit(s[j])) ++j;
            i = j;
        }
    }
    // strtod reads exactly the span checked above; out of range gives ±infinity or ±0.
    return std::strtod(s.substr(start, i - start).c_str(), nullptr);
}

// True for text that starts (after white space) with Y, y, T, t, or a number whose digits are
// not all zero: "yes", "true", "1", "+01" and "007" are true; "no", "0", "" are false.
bool leadingBool(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && isSpace(s[i])) ++i;
    if (i == s.size()) return false;
    const char c = s[i];
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    // After a sign only digits count, so "-3" is true and "+yes" is false. The scan stops at the
    // first character that is not 0, which makes "0.5" false although doubleValue reads it as 0.5.
    if (c == '+' || c == '-') ++i;
    while (i < s.size() && s[i] == '0') ++i;
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

std::string formatDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so 0.1 gives "0.1" and 1.0 gives "1". That text fits the buffer easily, which is why the
    // error code is ignored.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    (void)ec;
    return std::string(buf, end);
}

}  // namespace

double Value::doubleValue() const {
    switch (kind()) {
        case Kind::Boolean: return std::get<bool>(data_) ? 1.0 : 0.0;
        case Kind::Integer:
            if (isUnsignedBeyondSigned()) return static_cast<double>(std::get<Unsigned>(data_).value);
            return static_cast<double>(std::get<std::int64_t>(data_));
        case Kind::Double: return std::get<double>(data_);
        case Kind::Text: return leadingDouble(std::get<std::string>(data_));
        default: throw PlatformException::unrecognizedSelector(kindName(), "doubleValue");
    }
}

bool Value::boolValue() const {
    switch (kind()) {
        case Kind::Boolean: return std::get<bool>(data_);
        // The unsigned form holds only values of 2^63 or more, so it is true without a look at the
        // number.
        case Kind::Integer: return isUnsignedBeyondSigned() || std::get<std::int64_t>(data_) != 0;
        case Kind::Double: return std::get<double>(data_) != 0.0;  // NaN is non-zero
        case Kind::Text: return leadingBool(std::get<std::string>(data_));
        default: throw PlatformException::unrecognizedSelector(kindName(), "boolValue");
    }
}

// Text raises here, although doubleValue and boolValue accept it.
std::int64_t Value::integerValue() const {
    switch (kind()) {
        case Kind::Boolean: return std::get<bool>(data_) ? 1 : 0;
        case Kind::Integer:
            if (isUnsignedBeyondSigned()) return std::numeric_limits<std::int64_t>::max();
            return std::get<std::int64_t>(data_);
        case Kind::Double: {
            const double d = std::get<double>(data_);
            if (std::isnan(d)) return 0;
            // The limit is 2^63 itself, because a double cannot hold 2^63-1. The lower test is
            // strict since -2^63 is exactly the smallest signed value and converts as it is.
            // Casting a double outside these limits, or NaN, would be undefined behaviour, so
            // those cases return first.
            if (d >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
            if (d < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
            return static_cast<std::int64_t>(d);
        }
        default: throw PlatformException::unrecognizedSelector(kindName(), "longLongValue");
    }
}

std::uint64_t Value::unsignedValue() const {
    if (isUnsignedBeyondSigned()) return std::get<Unsigned>(data_).value;
    // Other numbers go through integerValue, so -1 gives 2^64-1 and the double 2.9 gives 2.
    return static_cast<std::uint64_t>(integerValue());
}

const std::string& Value::text() const {
    if (!isText()) throw PlatformException::unrecognizedSelector(kindName(), "UTF8String");
    return std::get<std::string>(data_);
}

// The reference points into storage shared by the copies of this value and lasts as long as one of
// them still holds it; text() instead refers into this one Value.
const List& Value::asList() const {
    if (!isList()) throw PlatformException::unrecognizedSelector(kindName(), "objectAtIndex:");
    return *std::get<std::shared_ptr<const List>>(data_);
}

const Record& Value::asRecord() const {
    if (!isRecord()) throw PlatformException::unrecognizedSelector(kindName(), "objectForKey:");
    return *std::get<std::shared_ptr<const Record>>(data_);
}

const std::shared_ptr<const Object>& Value::object() const {
    if (!isObject()) throw PlatformException::unrecognizedSelector(kindName(), "self");
    return std::get<std::shared_ptr<const Object>>(data_);
}

std::optional<Value> Value::objectForKey(const std::string& key) const {
    const Record& r = asRecord();
    const auto it = r.find(key);
    if (it == r.end()) return std::nullopt;
    return it->second;
}

std::string Value::kindName() const {
    switch (kind()) {
        case Kind::Null: return "null";
        case Kind::Boolean: return "boolean";
        case Kind::Integer: return "integer";
        case Kind::Double: return "double";
        case Kind::Text: return "text";
        case Kind::List: return "list";
        case Kind::Record: return "record";
        // An object answers with its class name, so a failed accessor names the class in its
        // exception.
        case Kind::Object: return std::get<std::shared_ptr<const Object>>(data_)->className();
    }
    return "unknown";
}

// Text is rendered without quotes or escapes, also inside containers: a list of 1 and "a" gives
// "(1, a)", and a record gives "{a = 1; b = 2}". The text "1" and the integer 1 look the same, so
// the result cannot be read back.
std::string Value::description() const {
    switch (kind()) {
        case Kind::Null: return "<null>";
        case Kind::Boolean: return std::get<bool>(data_) ? "1" : "0";
        case Kind::Integer:
            if (isUnsignedBeyondSigned()) return std::to_string(std::get<Unsigned>(data_).value);
            return std::to_string(std::get<std::int64_t>(data_));
        case Kind::Double: return formatDouble(std::get<double>(data_));
        case Kind::Text: return std::get<std::string>(data_);
        case Kind::List: {
            std::string out = "(";
            const char* sep = "";
            for (const Value& v : asList()) out += sep + v.description(), sep = ", ";
            return out + ")";
        }
        case Kind::Record: {
            std::string out = "{";
            const char* sep = "";
            for (const auto& [k, v] : asRecord()) out += sep + k + " = " + v.description(), sep = "; ";
            return out + "}";
        }
        case Kind::Object: return std::get<std::shared_ptr<const Object>>(data_)->description();
    }
    return {};
}

bool operator==(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        // Two integers are compared as 64-bit words, which keeps them exact beyond 2^53 where
        // doubles would merge neighbours. The forms must match too, since -1 and 2^64-1 share the
        // same word.
        if (a.isInteger() && b.isInteger())
            return a.isUnsignedBeyondSigned() == b.isUnsignedBeyondSigned() && a.unsignedValue() == b.unsignedValue();
        // Mixed kinds meet as doubles, so true equals 1.0, and the integer 2^53+1 equals the
        // double 2^53 after rounding. NaN is not equal even to itself.
        return a.doubleValue() == b.doubleValue();
    }
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Value::Kind::Null: return true;
        case Value::Kind::Text: return a.text() == b.text();
        case Value::Kind::List: return a.asList() == b.asList();
        case Value::Kind::Record: return a.asRecord() == b.asRecord();
        // The same pointer is equal at once; otherwise the left object's isEqual decides, which by
        // default compares identity.
        case Value::Kind::Object: return a.object() == b.object() || a.object()->isEqual(*b.object());
        // Not reached for equal kinds: two numbers have already returned above.
        default: return false;
    }
}

}  // namespace foundation
