/*
 * Turns a platform error into a throwable exception.
 */
#include "platform/activitykit/ActivityError.h"

namespace activitykit {

// Bases initialise first, so error is read before the move empties it; it must not be null.
ActivityError::ActivityError(std::shared_ptr<const foundation::Error> error)
    : std::runtime_error(error->localizedDescription()), error_(std::move(error)) {}

// For example, notSaved is stored as 3.
ActivityError::ActivityError(Code code, std::string description)
    : ActivityError(foundation::Error::withDescription(kDomain, static_cast<std::int64_t>(code), std::move(description))) {}

}  // namespace activitykit
