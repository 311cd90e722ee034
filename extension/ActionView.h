#pragma once

#include <string_view>

#include "extension/Context.h"
#include "platform/widgetkit/View.h"

namespace glancepane {

// The deep links the buttons open; the app acts on the path alone.
inline constexpr std::string_view kPunchOutURL = "corvela://live-activity/punchout";
inline constexpr std::string_view kStartBreakURL = "corvela://live-activity/start-break";
inline constexpr std::string_view kStopBreakURL = "corvela://live-activity/stop-break";

// The buttons do no work here: each is a link, drawn as its label, that opens its fixed URL
// whatever the content state.
struct PunchOutView {
    Context context;
    widgetkit::View body() const;
};

struct StartBreakView {
    Context context;
    widgetkit::View body() const;
};

struct StopBreakView {
    Context context;
    widgetkit::View body() const;
};

// The row of buttons: "Punch out" at the leading edge, and "Stop break" during a break or
// "Start break" otherwise at the trailing edge.
struct ActionView {
    Context context;
    widgetkit::View body() const;
};

}  // namespace glancepane
