#pragma once

#include "platform/widgetkit/ActivityConfiguration.h"
#include "shared/LiveTimerWidgetAttributes.h"

namespace glancepane {

// What every view of the Live Activity is drawn from; the views read only its state.
using Context = widgetkit::ActivityViewContext<corvela::LiveTimerWidgetAttributes>;

}  // namespace glancepane
