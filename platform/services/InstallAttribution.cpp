/*
 * Journals starts, opened URLs and continued activities under "installAttribution"; only the
 * activity call computes an answer.
 */
#include "platform/services/InstallAttribution.h"

#include "platform/services/ServiceJournal.h"

namespace services {

void InstallAttribution::start() { ServiceJournal::record("installAttribution", "start"); }

void InstallAttribution::handleOpenURL(const std::shared_ptr<const foundation::URL>& url,
                                       const foundation::Record& options) {
    ServiceJournal::record("installAttribution", "handleOpenURL", {foundation::Value(url), foundation::Value(options)});
}

bool InstallAttribution::continueUserActivity(
    const std::shared_ptr<const foundation::UserActivity>& activity,
    const std::function<void(std::optional<foundation::List>)>& restorationHandler) {
    // Only whether a handler was given is journaled, as true or false; the handler itself is not
    // kept.
    ServiceJournal::record("installAttribution", "continueUserActivity",
                           {foundation::Value(activity), foundation::Value(restorationHandler != nullptr)});
    // Null is tested first, so a null activity answers false instead of being dereferenced.
    return activity && activity->webpageURL();
}

}  // namespace services
