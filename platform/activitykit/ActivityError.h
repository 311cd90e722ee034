#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/foundation/Error.h"

namespace activitykit {

// Why the device refused to start an activity. Thrown by a request; carries the platform error
// object, whose localized description is the text to show (what() gives the same text).
class ActivityError : public std::runtime_error {
public:
    static constexpr const char* kDomain = "activitykit.ActivityError";

    enum class Code : std::int64_t {
        activitiesDisabled = 0,      // the user has turned Live Activities off on the device
        attributesNotEncodable = 1,  // the attributes or the content state failed to encode
        pushUnavailable = 2,         // push updates were asked for; the device has no push service
        notSaved = 3,                // the device could not save the activity
    };

    explicit ActivityError(std::shared_ptr<const foundation::Error> error);
    // An error of this service's domain with `description` as its localized description.
    ActivityError(Code code, std::string description);

    const std::shared_ptr<const foundation::Error>& error() const { return error_; }

private:
    std::shared_ptr<const foundation::Error> error_;
};

}  // namespace activitykit
