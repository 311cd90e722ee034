#pragma once

#include <cstddef>
#include <functional>

namespace corvela {

// Why the geofence manager refused to add geofences. Raised before anything is built or
// changed. The case's index is its error code; the type carries no text of its own.
enum class GeofenceError {
    permissionDenied = 0,       // location access is neither "always" nor "when in use"
    monitoringUnavailable = 1,  // the device cannot monitor circular regions
};

}  // namespace corvela

template <>
struct std::hash<corvela::GeofenceError> {
    std::size_t operator()(corvela::GeofenceError error) const noexcept {
        return std::hash<int>{}(static_cast<int>(error));
    }
};
