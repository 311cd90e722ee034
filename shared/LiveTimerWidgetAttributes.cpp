/*
 * Turns the work timer's attributes and changing state into keyed data and back, and hashes the
 * state. Both encode and decode take each key's text from stringValue by way of codingKey, so the
 * two directions cannot drift apart; codingKeyFromString goes from text to key by comparing
 * against those same texts. Changing one of the texts therefore changes what is written, read and
 * looked up together.
 */
#include "shared/LiveTimerWidgetAttributes.h"

#include <bit>
#include <cstdint>

namespace corvela {
namespace {

using State = LiveTimerWidgetAttributes::ContentState;
using StateKeys = State::CodingKeys;
using AttributeKeys = LiveTimerWidgetAttributes::CodingKeys;

// The lookup from text walks this list, so a key left out of it would still encode but never be
// found by its name.
constexpr StateKeys kStateKeys[] = {StateKeys::timerStart, StateKeys::breakStart, StateKeys::breakLength};

template <typename Keys>
foundation::CodingKey codingKey(Keys key) {
    return {std::string(stringValue(key)), std::nullopt};
}

// Both zeros feed the pattern of +0, so that equal states hash alike.
std::uint64_t hashWord(double d) { return d == 0.0 ? 0 : std::bit_cast<std::uint64_t>(d); }

// Folds one word into the running hash (the 64-bit mix of boost::hash_combine's successor).
std::uint64_t combine(std::uint64_t seed, std::uint64_t word) {
    // The seed carries the fields folded in so far, so 1, 2, 0 and 2, 1, 0 go through different
    // steps. Unsigned arithmetic wraps on overflow, which the mixing relies on.
    std::uint64_t x = seed + 0x9e3779b97f4a7c15ULL + word;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

}  // namespace

std::string_view stringValue(AttributeKeys key) {
    switch (key) {
        case AttributeKeys::name: return "name";
    }
    // Reached only by a value outside the enum, such as a cast integer.
    return {};
}

std::string_view stringValue(StateKeys key) {
    switch (key) {
        case StateKeys::timerStart: return "timerStart";
        case StateKeys::breakStart: return "breakStart";
        case StateKeys::breakLength: return "breakLength";
    }
    return {};
}

template <>
std::optional<StateKeys> codingKeyFromString<StateKeys>(std::string_view text) {
    for (StateKeys k : kStateKeys)
        if (stringValue(k) == text) return k;
    return std::nullopt;
}

template <>
std::optional<AttributeKeys> codingKeyFromString<AttributeKeys>(std::string_view text) {
    if (text == stringValue(AttributeKeys::name)) return AttributeKeys::name;
    return std::nullopt;
}

void State::encode(foundation::Encoder& encoder) const {
    auto container = encoder.container();
    container->encode(timerStart, codingKey(StateKeys::timerStart));
    container->encode(breakStart, codingKey(StateKeys::breakStart));
    container->encode(breakLength, codingKey(StateKeys::breakLength));
}

State State::decode(const foundation::Decoder& decoder) {
    const auto container = decoder.container();
    // Read one by one in field order, so when several values are missing the error names the
    // first: without breakStart and breakLength it names breakStart.
    const double t = container->decodeDouble(codingKey(StateKeys::timerStart));
    const double s = container->decodeDouble(codingKey(StateKeys::breakStart));
    const double l = container->decodeDouble(codingKey(StateKeys::breakLength));
    return {t, s, l};
}

std::size_t State::hash() const {
    std::uint64_t h = 0;
    for (double d : {timerStart, breakStart, breakLength}) h = combine(h, hashWord(d));
    return static_cast<std::size_t>(h);
}

void LiveTimerWidgetAttributes::encode(foundation::Encoder& encoder) const {
    encoder.container()->encode(name, codingKey(AttributeKeys::name));
}

LiveTimerWidgetAttributes LiveTimerWidgetAttributes::decode(const foundation::Decoder& decoder) {
    return {decoder.container()->decodeString(codingKey(AttributeKeys::name))};
}

}  // namespace corvela
