#pragma once

#include "extension/Context.h"
#include "platform/widgetkit/View.h"

namespace glancepane {

// The lock-screen presentation: the timer row (work or break timer, then the logo at the
// trailing edge) above the row of buttons, padded 20 points all round.
struct LockScreenView {
    Context context;
    widgetkit::View body() const;
};

}  // namespace glancepane
