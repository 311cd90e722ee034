#pragma once

#include "platform/widgetkit/WidgetBundle.h"

namespace glancepane {

// The extension's entry type: offers LiveTimerWidgetLiveActivity on iOS 16.1 and later, and no
// widget at all below, asking the system's version on every evaluation.
struct LiveTimerWidgetBundle {
    widgetkit::WidgetBundleContent body() const;
};

// The extension's entry function: registers the bundle with the system, then returns 0.
int main(widgetkit::ExtensionContext& context);

}  // namespace glancepane
