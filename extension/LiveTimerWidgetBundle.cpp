/*
 * Offers the work-timer Live Activity to the system where its version allows, and registers the
 * bundle that makes this choice.
 */
#include "extension/LiveTimerWidgetBundle.h"

#include "extension/LiveTimerWidgetLiveActivity.h"
#include "platform/widgetkit/SystemAvailability.h"

namespace glancepane {

using widgetkit::WidgetBundleBuilder;

widgetkit::WidgetBundleContent LiveTimerWidgetBundle::body() const {
    std::optional<widgetkit::LimitedAvailabilityWidget> entry;
    // Below 16.1.0 entry stays empty, and buildOptional carries that emptiness into the block, so
    // body() needs no second path.
    if (widgetkit::isSystemVersionAtLeast(16, 1, 0))
        entry = WidgetBundleBuilder::buildLimitedAvailability(WidgetBundleBuilder::buildBlock(LiveTimerWidgetLiveActivity{}));
    return WidgetBundleBuilder::buildBlock(WidgetBundleBuilder::buildOptional(std::move(entry)));
}

int main(widgetkit::ExtensionContext& context) {
    widgetkit::WidgetBundleMain<LiveTimerWidgetBundle>(context);
    return 0;
}

}  // namespace glancepane
