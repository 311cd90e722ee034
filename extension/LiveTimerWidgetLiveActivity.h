#pragma once

#include <string_view>

#include "platform/widgetkit/ActivityConfiguration.h"
#include "shared/LiveTimerWidgetAttributes.h"

namespace glancepane {

// The Dynamic Island's widget URL, opened by a tap outside a button: the product's web site.
inline constexpr std::string_view kWidgetURL = "https://corvela.app";

// The work-timer Live Activity: which view draws the lock screen and each Dynamic Island
// presentation. Holds nothing; every presentation is built afresh from the context it is given.
struct LiveTimerWidgetLiveActivity {
    widgetkit::ActivityConfiguration<corvela::LiveTimerWidgetAttributes> body() const;
};

}  // namespace glancepane
