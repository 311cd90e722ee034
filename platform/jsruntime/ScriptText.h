#pragma once

#include <optional>
#include <string>
#include <string_view>

struct OpaqueJSString;

namespace jsruntime {

// Text between the engine, whose strings are UTF-16, and the platform, whose text is UTF-8 in a
// std::string (NUL included, never used as an end mark). Every UTF-16 string without a lone
// surrogate has exactly one UTF-8 form, so such text crosses both ways unchanged; a lone
// surrogate has no UTF-8 form at all. Pure functions, safe from any thread that may use the
// engine's string (the JavaScript thread for strings taken from the engine).

// The text of `string`, or none when it holds a lone surrogate.
std::optional<std::string> textFromScript(const OpaqueJSString* string);
// For log lines only: a lone surrogate shows as U+FFFD.
std::string displayTextFromScript(const OpaqueJSString* string);
// A new engine string (the caller releases it). Bytes that are not UTF-8 become U+FFFD each.
OpaqueJSString* scriptStringFromText(std::string_view text);

}  // namespace jsruntime
