#pragma once

#include <memory>
#include <string>

#include "platform/foundation/URL.h"

namespace services {

// The second attribution and deep-link service: initialised at launch with the app's name and
// token, and given every opened URL and continued user activity after the install-attribution
// service. A stand-in: each request is noted in ServiceJournal (the token stays in memory; it is
// a secret and is never printed). Any thread.
class DeepLinkAttribution {
public:
    static void initialize(const std::string& appName, const std::string& appToken);
    static void trackDeepLink(const std::shared_ptr<const foundation::URL>& url);
    static void trackDeepLink(const std::shared_ptr<const foundation::UserActivity>& activity);
};

}  // namespace services
