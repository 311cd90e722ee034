#pragma once

#include <cstdint>

namespace corelocation {

// Location access granted to the app. The numbers are the platform's and appear in the app's
// log lines; a device may report a number outside these five, which code must treat as "not
// granted".
enum class CLAuthorizationStatus : std::int32_t {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorizedAlways = 3,
    authorizedWhenInUse = 4,
};

}  // namespace corelocation
