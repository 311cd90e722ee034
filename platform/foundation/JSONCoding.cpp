/*
 * Carries keyed records to and from JSON objects. The encoder and the decoder each own one JSON
 * value, and the containers they hand out work on that value by reference, so a container must not
 * outlive the coder that made it. Failed reads throw CodingError with the key concerned, and
 * doubles without a JSON number form pass as three fixed strings.
 */
#include "platform/foundation/JSONCoding.h"

#include <cmath>
#include <limits>

namespace foundation {
namespace {

constexpr const char* kNaN = "NaN";
constexpr const char* kPlusInfinity = "+Infinity";
constexpr const char* kMinusInfinity = "-Infinity";

class JSONEncodingContainer : public KeyedEncodingContainer {
public:
    explicit JSONEncodingContainer(JSON& target) : target_(target) {}

    void encode(double value, const CodingKey& key) override {
        // The library would print these doubles as null, which reading back would report as
        // ValueNotFound.
        if (std::isnan(value)) target_[key.stringValue] = kNaN;
        else if (std::isinf(value)) target_[key.stringValue] = value > 0 ? kPlusInfinity : kMinusInfinity;
        else target_[key.stringValue] = value;
    }
    void encode(const std::string& value, const CodingKey& key) override { target_[key.stringValue] = value; }

private:
    // The encoder's own value: what is written here shows in its json() at once, and a key written
    // twice keeps the later value.
    JSON& target_;
};

class JSONDecodingContainer : public KeyedDecodingContainer {
public:
    explicit JSONDecodingContainer(const JSON& source) : source_(source) {}

    bool contains(const CodingKey& key) const override { return source_.contains(key.stringValue); }

    double decodeDouble(const CodingKey& key) const override {
        const JSON& v = present(key, "Double");
        // Any JSON number will do, so a stored 5 is read as 5.0.
        if (v.is_number()) return v.get<double>();
        if (v.is_string()) {
            // Only the exact spellings count: "NaN" gives the double, while "nan" or "1.5" ends in
            // the mismatch below.
            const auto& s = v.get_ref<const std::string&>();
            if (s == kNaN) return std::numeric_limits<double>::quiet_NaN();
            if (s == kPlusInfinity) return std::numeric_limits<double>::infinity();
            if (s == kMinusInfinity) return -std::numeric_limits<double>::infinity();
        }
        throw mismatch(key, "Double", v);
    }

    std::string decodeString(const CodingKey& key) const override {
        const JSON& v = present(key, "String");
        // No special case here: a stored "NaN" read as a string stays that text, so the reader's
        // choice of method decides what it means.
        if (v.is_string()) return v.get<std::string>();
        throw mismatch(key, "String", v);
    }

private:
    // Does the checks that both decode methods share and tells a missing key from one that holds
    // null. `type` is used for the message alone.
    const JSON& present(const CodingKey& key, const std::string& type) const {
        const auto it = source_.find(key.stringValue);
        if (it == source_.end())
            throw CodingError(CodingError::Kind::KeyNotFound, key,
                              "No value associated with key " + key.description() + " (\"" + key.stringValue + "\").");
        if (it->is_null())
            throw CodingError(CodingError::Kind::ValueNotFound, key,
                              "Expected " + type + " value but found null instead (key " + key.description() + ").");
        return *it;
    }

    static CodingError mismatch(const CodingKey& key, const std::string& type, const JSON& found) {
        return {CodingError::Kind::TypeMismatch, key,
                "Expected to decode " + type + " but found " + std::string(found.type_name()) + " instead (key " +
                    key.description() + ")."};
    }

    const JSON& source_;
};

}  // namespace

std::string CodingKey::description() const {
    return "CodingKeys(stringValue: \"" + stringValue + "\", intValue: " +
           (intValue ? std::to_string(*intValue) : std::string("nil")) + ")";
}

// Each call gives a new container over the same object, so several containers add to one record.
std::unique_ptr<KeyedEncodingContainer> JSONEncoder::container() {
    return std::make_unique<JSONEncodingContainer>(json_);
}

std::unique_ptr<KeyedDecodingContainer> JSONDecoder::container() const {
    // Checked here so that the container can count on having an object to look keys up in. The
    // error carries no key, as the record itself is wrong.
    if (!json_.is_object())
        throw CodingError(CodingError::Kind::TypeMismatch, std::nullopt,
                          "Expected to decode a keyed record but found " + std::string(json_.type_name()) + " instead.");
    return std::make_unique<JSONDecodingContainer>(json_);
}

}  // namespace foundation
