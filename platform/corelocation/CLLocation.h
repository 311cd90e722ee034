#pragma once

#include <chrono>

#include "platform/corelocation/CLLocationCoordinate2D.h"

namespace corelocation {

// One location fix. Immutable; safe to share between threads.
class CLLocation {
public:
    using Timestamp = std::chrono::system_clock::time_point;

    CLLocation(CLLocationCoordinate2D coordinate, CLLocationDistance altitude, CLLocationAccuracy horizontalAccuracy,
               CLLocationDirection course, CLLocationSpeed speed, Timestamp timestamp);
    // A fix at this point taken now: altitude 0, accuracy 0, course and speed invalid (-1).
    CLLocation(CLLocationDegrees latitude, CLLocationDegrees longitude);

    CLLocationCoordinate2D coordinate() const { return coordinate_; }
    CLLocationDistance altitude() const { return altitude_; }
    CLLocationAccuracy horizontalAccuracy() const { return horizontalAccuracy_; }
    CLLocationDirection course() const { return course_; }
    CLLocationSpeed speed() const { return speed_; }
    Timestamp timestamp() const { return timestamp_; }

private:
    CLLocationCoordinate2D coordinate_;
    CLLocationDistance altitude_;
    CLLocationAccuracy horizontalAccuracy_;
    CLLocationDirection course_;
    CLLocationSpeed speed_;
    Timestamp timestamp_;
};

}  // namespace corelocation
