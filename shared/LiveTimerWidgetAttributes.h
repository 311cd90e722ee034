#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Coding.h"

namespace corvela {

// The work-timer Live Activity's attributes and changing content. Built into both the app, which
// requests and updates activities of this type, and the widget extension, which draws them: the
// keys, value types and rules here are the whole contract between the two.
struct LiveTimerWidgetAttributes {
    // The changing content of the activity. Every value passes through unvalidated.
    struct ContentState {
        double timerStart = 0;   // ms since 1970-01-01 UTC: start of the shift's work
        double breakStart = 0;   // ms since 1970-01-01 UTC: start of the break in progress; ≤ 0 none
        double breakLength = 0;  // ms of break already taken, which the work timer leaves out

        ContentState() = default;
        ContentState(double timerStart, double breakStart, double breakLength)
            : timerStart(timerStart), breakStart(breakStart), breakLength(breakLength) {}

        enum class CodingKeys { timerStart, breakStart, breakLength };

        // Writes the three numbers under their field names, in field order. Encoder errors pass on.
        void encode(foundation::Encoder& encoder) const;
        // Reads the three numbers; a missing, null or non-numeric value throws the decoder's
        // CodingError naming the key. Other keys are ignored.
        static ContentState decode(const foundation::Decoder& decoder);

        // Compared as floating-point numbers: +0 equals −0, and NaN equals nothing.
        friend bool operator==(const ContentState& a, const ContentState& b) {
            return a.timerStart == b.timerStart && a.breakStart == b.breakStart && a.breakLength == b.breakLength;
        }
        std::size_t hash() const;
    };

    std::string name;  // the app always uses "Timer"; the extension never reads it

    enum class CodingKeys { name };

    void encode(foundation::Encoder& encoder) const;
    static LiveTimerWidgetAttributes decode(const foundation::Decoder& decoder);
};

// A break is in progress exactly when breakStart is greater than zero; 0, −0, negative values and
// NaN all mean working.
inline bool isOnBreak(const LiveTimerWidgetAttributes::ContentState& state) { return state.breakStart > 0; }

// The key sets: a key's text is its field's name; keys are made only from that exact text, never
// from an integer, and hash by their position in the set.
std::string_view stringValue(LiveTimerWidgetAttributes::CodingKeys key);
std::string_view stringValue(LiveTimerWidgetAttributes::ContentState::CodingKeys key);
template <typename Keys>
std::optional<Keys> codingKeyFromString(std::string_view text);
template <typename Keys>
std::optional<Keys> codingKeyFromInt(int) {
    return std::nullopt;
}

}  // namespace corvela

template <>
struct std::hash<corvela::LiveTimerWidgetAttributes::ContentState> {
    std::size_t operator()(const corvela::LiveTimerWidgetAttributes::ContentState& s) const { return s.hash(); }
};
