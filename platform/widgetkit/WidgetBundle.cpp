/*
 * Passes the registered bundle builder from extension to host through one mutex-guarded slot,
 * where a later registration replaces an earlier one.
 */
#include "platform/widgetkit/WidgetBundle.h"

namespace widgetkit {

void ExtensionContext::setBundle(std::function<WidgetBundleContent()> body) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
}

WidgetBundleContent ExtensionContext::bundleBody() const {
    std::function<WidgetBundleContent()> body;
    {
        // The lock covers only the copy; the builder runs after its release, so it may itself call
        // setBundle without deadlock.
        std::lock_guard lock(mutex_);
        body = body_;
    }
    return body ? body() : WidgetBundleContent{};
}

}  // namespace widgetkit
