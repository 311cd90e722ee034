#pragma once

namespace corelocation {

using CLLocationDegrees = double;
using CLLocationDistance = double;        // metres
using CLLocationAccuracy = double;        // metres; negative values are markers
using CLLocationDirection = double;       // degrees; negative when invalid
using CLLocationSpeed = double;           // metres per second; negative when invalid

// The accuracy a client asks for when it wants the best the device can give.
inline constexpr CLLocationAccuracy kCLLocationAccuracyBest = -1.0;

// A point on the WGS84 ellipsoid. Nothing checks the range: what the caller gives is kept.
struct CLLocationCoordinate2D {
    CLLocationDegrees latitude = 0;
    CLLocationDegrees longitude = 0;
};

}  // namespace corelocation
