#include "platform/jsruntime/ScriptText.h"

#include <JavaScriptCore/JavaScript.h>

#include <vector>

#include "platform/foundation/UTF8.h"

namespace jsruntime {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// False at the first lone surrogate unless `replace`, which puts U+FFFD in its place.
bool toUTF8(const JSChar* units, std::size_t length, bool replace, std::string& out) {
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
            } else if (replace) {
                c = kReplacement;
            } else {
                return false;
            }
        }
        foundation::appendUTF8(out, c);
    }
    return true;
}

}  // namespace

std::optional<std::string> textFromScript(const OpaqueJSString* string) {
    auto* s = const_cast<JSStringRef>(string);
    std::string text;
    if (!toUTF8(JSStringGetCharactersPtr(s), JSStringGetLength(s), false, text)) return std::nullopt;
    return text;
}

std::string displayTextFromScript(const OpaqueJSString* string) {
    auto* s = const_cast<JSStringRef>(string);
    std::string text;
    toUTF8(JSStringGetCharactersPtr(s), JSStringGetLength(s), true, text);
    return text;
}

OpaqueJSString* scriptStringFromText(std::string_view text) {
    // Plain ASCII needs no decoding: one unit per byte.
    std::vector<JSChar> units;
    units.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char b = bytes[i];
        if (b < 0x80) {
            units.push_back(b);
            ++i;
            continue;
        }
        std::size_t n;
        const auto decoded = foundation::decodeUTF8(text, i, n);
        if (!decoded || (*decoded >= 0xD800 && *decoded <= 0xDFFF)) {
            units.push_back(static_cast<JSChar>(kReplacement));
            i += n;
            continue;
        }
        char32_t c = *decoded;
        i += n;
        if (c >= 0x10000) {
            c -= 0x10000;
            units.push_back(static_cast<JSChar>(0xD800 + (c >> 10)));
            units.push_back(static_cast<JSChar>(0xDC00 + (c & 0x3FF)));
        } else {
            units.push_back(static_cast<JSChar>(c));
        }
    }
    // An empty vector may have no storage, and the engine takes no characters as a null string,
    // which it cannot use as a property name.
    if (units.empty()) return JSStringCreateWithUTF8CString("");
    return JSStringCreateWithCharacters(units.data(), units.size());
}

}  // namespace jsruntime
