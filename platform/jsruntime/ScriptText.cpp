#include "platform/jsruntime/ScriptText.h"

#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <string>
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
    // ASCII without NUL, most text by far, goes through the engine's own UTF-8 entry, which keeps
    // it one byte a character, as the engine keeps the script's literals: the engine parses a
    // bundle so kept with its one-byte reader, the quicker one, and compares names and values so
    // kept with the script's own strings without widening them. That entry stops at a NUL.
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return c != 0 && c < 0x80; })) {
        constexpr std::size_t kOnStack = 256;
        if (text.size() < kOnStack) {
            char copy[kOnStack];
            text.copy(copy, text.size());
            copy[text.size()] = '\0';
            return JSStringCreateWithUTF8CString(copy);
        }
        return JSStringCreateWithUTF8CString(std::string(text).c_str());
    }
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
    return JSStringCreateWithCharacters(units.data(), units.size());
}

}  // namespace jsruntime
