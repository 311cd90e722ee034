#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace foundation {

// The binary property-list format ("bplist00") in which the device keeps user defaults, read
// and written here rather than by a library: a file from disk is hostile input, and the reader
// must refuse any malformed one with an error, never abort, hang or run out of memory.
//
// Kinds: booleans, integers (the signed and unsigned 64-bit ranges), reals, text, lists and
// records are Values of their own kind; dates, data and uids, which Value has no kind for,
// are the platform objects below. Whatever is read is written back unchanged.
//
// Text is UTF-8 (lone UTF-16 surrogates as their three-byte form, so that every string a
// property list can hold survives). Record keys holding U+0000 are written with an escape of
// their own (U+FFFF, then U+FFFF U+FFFF for U+FFFF and U+FFFF '0' for U+0000), because common
// readers of the format cut keys at U+0000; a stored key holding U+0000 itself is refused.
class PropertyList {
public:
    struct Malformed : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // The value a binary property list holds. Throws Malformed when `bytes` is not one.
    static Value decode(std::string_view bytes);

    // A binary property list holding `value`. Throws PlatformException when the value holds
    // something a property list cannot (no value, a platform object other than the kinds
    // below, text that is not UTF-8).
    static std::string encode(const Value& value);
    // Throws as encode would, without encoding.
    static void validate(const Value& value);
};

// A point in time, as seconds since 2001-01-01 00:00:00 UTC (the format's own reference).
class Date final : public Object {
public:
    explicit Date(double secondsSinceReferenceDate) : seconds_(secondsSinceReferenceDate) {}
    double timeIntervalSinceReferenceDate() const { return seconds_; }
    std::string className() const override { return "NSDate"; }
    std::string description() const override;
    bool isEqual(const Object& other) const override;

private:
    double seconds_;
};

// Bytes.
class Data final : public Object {
public:
    explicit Data(std::string bytes) : bytes_(std::move(bytes)) {}
    const std::string& bytes() const { return bytes_; }
    std::string className() const override { return "NSData"; }
    std::string description() const override;
    bool isEqual(const Object& other) const override;

private:
    std::string bytes_;
};

// A keyed archive's object reference.
class UID final : public Object {
public:
    explicit UID(std::uint64_t value) : value_(value) {}
    std::uint64_t value() const { return value_; }
    std::string className() const override { return "CFKeyedArchiverUID"; }
    std::string description() const override;
    bool isEqual(const Object& other) const override;

private:
    std::uint64_t value_;
};

}  // namespace foundation
