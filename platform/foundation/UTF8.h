#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

// Appends the UTF-8 form of code point `c` (a lone surrogate in its three-byte form: callers that
// must refuse those check before).
inline void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes the code point that starts at s[i] and sets `length` to its bytes. Bytes that are no
// UTF-8 (a bad lead, a cut or overlong form, past U+10FFFF) give none, with `length` the bytes to
// pass over (the lead and the continuation bytes that followed it). A lone surrogate in its
// three-byte form decodes: callers that must refuse it check.
inline std::optional<char32_t> decodeUTF8(std::string_view s, std::size_t i, std::size_t& length) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
        length = 1;
        return b;
    }
    std::size_t n = 0;
    char32_t c = 0, least = 0;
    if ((b & 0xE0) == 0xC0) n = 2, c = b & 0x1F, least = 0x80;
    else if ((b & 0xF0) == 0xE0) n = 3, c = b & 0x0F, least = 0x800;
    else if ((b & 0xF8) == 0xF0) n = 4, c = b & 0x07, least = 0x10000;
    std::size_t k = 1;
    for (; n && k < n && i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; ++k)
        c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    length = n == 0 ? 1 : k;
    if (n == 0 || k < n || c < least || c > 0x10FFFF) return std::nullopt;
    return c;
}

}  // namespace foundation
