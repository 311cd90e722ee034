/*
 * Builds a fix from values stored exactly as given, with no check or conversion.
 */
#include "platform/corelocation/CLLocation.h"

namespace corelocation {

CLLocation::CLLocation(CLLocationCoordinate2D coordinate, CLLocationDistance altitude,
                       CLLocationAccuracy horizontalAccuracy, CLLocationDirection course, CLLocationSpeed speed,
                       Timestamp timestamp)
    : coordinate_(coordinate),
      altitude_(altitude),
      horizontalAccuracy_(horizontalAccuracy),
      course_(course),
      speed_(speed),
      timestamp_(timestamp) {}

// Delegates so that one constructor fills every field; the wall clock is read here, so later fixes
// can carry earlier times if it is set back.
CLLocation::CLLocation(CLLocationDegrees latitude, CLLocationDegrees longitude)
    : CLLocation({latitude, longitude}, 0, 0, -1, -1, std::chrono::system_clock::now()) {}

}  // namespace corelocation
