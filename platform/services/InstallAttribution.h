#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/URL.h"
#include "platform/foundation/Value.h"

namespace services {

// The install-attribution service: started each time the app becomes active, and given every
// opened URL and continued user activity first. A stand-in: each request is noted in
// ServiceJournal; it never calls back. Any thread.
class InstallAttribution {
public:
    static void start();
    static void handleOpenURL(const std::shared_ptr<const foundation::URL>& url, const foundation::Record& options);
    // `restorationHandler` may be none; the answer says whether the service took the activity.
    static bool continueUserActivity(const std::shared_ptr<const foundation::UserActivity>& activity,
                                     const std::function<void(std::optional<foundation::List>)>& restorationHandler);
};

}  // namespace services
