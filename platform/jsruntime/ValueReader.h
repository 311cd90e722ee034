#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"

struct OpaqueJSContext;
struct OpaqueJSString;
struct OpaqueJSValue;

namespace jsruntime {

// Why a script value cannot cross to native code, said of it: "it holds a cycle".
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads one script value as a platform value: numbers become doubles, booleans booleans, strings
// text (carried unchanged, NUL included), arrays lists, other objects records of their own
// enumerable properties, leaving out those whose value is null, undefined or a function; null,
// undefined, symbols and functions become no value.
//
// A value that cannot cross whole is refused with ConversionError, never cut short: a cycle (an
// object inside itself, by any path), containers nested deeper than kMaxDepth, more than
// kMaxValues values in all (a sub-object shared by several places counts at each, though it is
// read once), an array longer than the values left (refused before any element is read), a
// string with a lone surrogate (the platform's stores keep UTF-8, which cannot hold one), or a
// getter, proxy trap or key enumeration that throws (the exception is taken, not left pending).
//
// A method that reads a list of records for a few keys of each, and needs each record to hold
// all of them, can give a RecordShape: then a record directly inside the list whose keys are all
// keys of the shape gets the shape's value for each key it lacks, so that the method can take the
// record as it comes instead of building one of its own. A record with any other key is left as
// it is; everything is read, counted and refused exactly as without a shape.
//
// JavaScript thread only. One reader per argument; reading may run script (getters, proxies).
class ValueReader {
public:
    static constexpr int kMaxDepth = 64;
    static constexpr std::size_t kMaxValues = std::size_t{1} << 20;

    // Keys in the order of a record's own (sorted), each with the value a record lacking it
    // gets; no value adds nothing. At most 32 keys.
    struct RecordShape {
        std::vector<std::pair<std::string, foundation::Value>> keys;
    };

    // `objectKeys` is the engine's own Object.keys, taken before any script could replace it.
    // `shape`, when given, must outlive the reader.
    ValueReader(const OpaqueJSContext* context, const OpaqueJSValue* objectKeys, const RecordShape* shape = nullptr);
    ~ValueReader();
    ValueReader(const ValueReader&) = delete;
    ValueReader& operator=(const ValueReader&) = delete;

    foundation::Value read(const OpaqueJSValue* value);

private:
    struct Read {
        foundation::Value value;
        std::size_t count;  // values inside, itself included
        int height;         // containers nested inside, itself included; -1 while being read
        std::uint32_t added = 0;  // the shape's keys added to `value`, by position in the shape
    };

    // The containers met so far, by address, each to its Read: open addressing, no node per entry.
    class Seen {
    public:
        static constexpr std::size_t npos = static_cast<std::size_t>(-1);
        std::size_t find(const OpaqueJSValue* key) const;
        void insert(const OpaqueJSValue* key, std::size_t index);
        // Room for `more` keys beyond those held, so that a long list grows the table once.
        void reserve(std::size_t more);

    private:
        struct Slot {
            const OpaqueJSValue* key = nullptr;
            std::size_t index = 0;
        };
        static std::size_t hash(const OpaqueJSValue* key);
        std::vector<Slot> slots_;  // a power of two long, at most half full
        std::size_t size_ = 0;
    };

    struct Name {
        const OpaqueJSValue* key;  // protected while held
        std::string text;
    };

    foundation::Value readValue(const OpaqueJSValue* value, int type, int depth, int& height);
    const std::string& readName(std::size_t index, const OpaqueJSValue* key);
    foundation::Value readObject(OpaqueJSValue* object, int depth, int& height, bool shaped = false);
    foundation::Value readContainer(OpaqueJSValue* object, int depth, int& height, bool shaped, std::uint32_t& added);
    // Adds the shape's values that `record` lacks when it holds only keys of the shape.
    std::uint32_t complete(foundation::Record& record) const;
    std::string readString(const OpaqueJSValue* value);
    std::size_t readLength(OpaqueJSValue* object);
    // Holds `object` alive until the reader goes: one protected holder for all of them.
    void keep(OpaqueJSValue* object);
    void take(std::size_t values);
    void check(const OpaqueJSValue* exception);

    const OpaqueJSContext* context_;
    const OpaqueJSValue* objectKeys_;
    const RecordShape* shape_;
    OpaqueJSString* lengthName_ = nullptr;
    std::size_t count_ = 0;
    std::vector<Read> reads_;  // every container met, in the order first met
    Seen seen_;                // each of them, kept alive until the reader goes
    OpaqueJSValue* kept_ = nullptr;  // the holder, an object without prototype; protected
    unsigned keptCount_ = 0;
    std::vector<Name> names_;  // the last property name read at each position
};

}  // namespace jsruntime
