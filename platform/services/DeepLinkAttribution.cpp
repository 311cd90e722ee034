/*
 * Journals the app's credentials and each deep link under "deepLinkAttribution", in call order.
 */
#include "platform/services/DeepLinkAttribution.h"

#include "platform/services/ServiceJournal.h"

namespace services {

void DeepLinkAttribution::initialize(const std::string& appName, const std::string& appToken) {
    ServiceJournal::record("deepLinkAttribution", "initialize", {appName, appToken});
}

void DeepLinkAttribution::trackDeepLink(const std::shared_ptr<const foundation::URL>& url) {
    ServiceJournal::record("deepLinkAttribution", "trackDeepLink", {foundation::Value(url)});
}

// Shares the operation name "trackDeepLink" with the URL overload, so only the argument tells the
// two apart in the journal.
void DeepLinkAttribution::trackDeepLink(const std::shared_ptr<const foundation::UserActivity>& activity) {
    ServiceJournal::record("deepLinkAttribution", "trackDeepLink", {foundation::Value(activity)});
}

}  // namespace services
