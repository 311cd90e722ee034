#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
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
// JavaScript thread only. One reader per argument; reading may run script (getters, proxies).
class ValueReader {
public:
    static constexpr int kMaxDepth = 64;
    static constexpr std::size_t kMaxValues = std::size_t{1} << 20;

    // `objectKeys` is the engine's own Object.keys, taken before any script could replace it.
    ValueReader(const OpaqueJSContext* context, const OpaqueJSValue* objectKeys);
    ~ValueReader();
    ValueReader(const ValueReader&) = delete;
    ValueReader& operator=(const ValueReader&) = delete;

    foundation::Value read(const OpaqueJSValue* value);

private:
    struct Read {
        foundation::Value value;
        std::size_t count;  // values inside, itself included
        int height;         // containers nested inside, itself included; -1 while being read
    };

    // The containers met so far, by address, each to its Read: open addressing, no node per entry.
    class Seen {
    public:
        static constexpr std::size_t npos = static_cast<std::size_t>(-1);
        std::size_t find(const OpaqueJSValue* key) const;
        void insert(const OpaqueJSValue* key, std::size_t index);
        template <typename F>
        void forEach(F f) const {
            for (const Slot& slot : slots_)
                if (slot.key) f(slot.key);
        }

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
    foundation::Value readObject(OpaqueJSValue* object, int depth, int& height);
    foundation::Value readContainer(OpaqueJSValue* object, int depth, int& height);
    std::string readString(const OpaqueJSValue* value);
    std::size_t readLength(OpaqueJSValue* object);
    void take(std::size_t values);
    void check(const OpaqueJSValue* exception);

    const OpaqueJSContext* context_;
    const OpaqueJSValue* objectKeys_;
    OpaqueJSString* lengthName_ = nullptr;
    std::size_t count_ = 0;
    std::vector<Read> reads_;  // every container met, in the order first met
    Seen seen_;                // each of them, protected until the reader goes
    std::vector<Name> names_;  // the last property name read at each position
};

}  // namespace jsruntime
