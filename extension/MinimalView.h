#pragma once

#include "extension/Context.h"
#include "platform/widgetkit/View.h"

namespace glancepane {

// The Dynamic Island's compact and minimal mark: a red-ringed pause sign during a break, else
// the green logo.
struct MinimalView {
    Context context;
    widgetkit::View body() const;
};

}  // namespace glancepane
