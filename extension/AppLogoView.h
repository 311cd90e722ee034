#pragma once

#include "platform/widgetkit/View.h"

namespace glancepane {

// The app's logo at 30 × 30 points.
struct AppLogoView {
    widgetkit::View body() const;
};

}  // namespace glancepane
