#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace foundation {

// A key of a keyed encoding: its text, and an integer form that no key of ours has.
struct CodingKey {
    std::string stringValue;
    std::optional<int> intValue;

    // The platform's standard rendering, used in error messages:
    // CodingKeys(stringValue: "breakLength", intValue: nil)
    std::string description() const;
};

// Why an encoding or decoding ended. Thrown by containers; passed on unchanged by the types that
// use them.
class CodingError : public std::runtime_error {
public:
    enum class Kind { KeyNotFound, ValueNotFound, TypeMismatch, DataCorrupted, InvalidValue };
    CodingError(Kind kind, std::optional<CodingKey> key, const std::string& message)
        : std::runtime_error(message), kind_(kind), key_(std::move(key)) {}

    Kind kind() const { return kind_; }
    const std::optional<CodingKey>& key() const { return key_; }

private:
    Kind kind_;
    std::optional<CodingKey> key_;
};

// Writes values under keys into one keyed record. Any write may throw CodingError.
class KeyedEncodingContainer {
public:
    virtual ~KeyedEncodingContainer() = default;
    virtual void encode(double value, const CodingKey& key) = 0;
    virtual void encode(const std::string& value, const CodingKey& key) = 0;
};

// Reads values under keys from one keyed record. A read throws CodingError when the key is
// missing (KeyNotFound), holds null (ValueNotFound) or holds another kind (TypeMismatch).
class KeyedDecodingContainer {
public:
    virtual ~KeyedDecodingContainer() = default;
    virtual bool contains(const CodingKey& key) const = 0;
    virtual double decodeDouble(const CodingKey& key) const = 0;
    virtual std::string decodeString(const CodingKey& key) const = 0;
};

class Encoder {
public:
    virtual ~Encoder() = default;
    virtual std::unique_ptr<KeyedEncodingContainer> container() = 0;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    // Throws CodingError (TypeMismatch) when the data is not a keyed record.
    virtual std::unique_ptr<KeyedDecodingContainer> container() const = 0;
};

}  // namespace foundation
