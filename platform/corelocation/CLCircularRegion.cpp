/*
 * Implements a circular region whose membership test measures the WGS84 geodesic from the centre
 * to the given point.
 */
#include "platform/corelocation/CLCircularRegion.h"

#include <GeographicLib/Geodesic.hpp>

namespace corelocation {

CLCircularRegion::CLCircularRegion(CLLocationCoordinate2D center, CLLocationDistance radius, std::string identifier)
    : CLRegion(std::move(identifier)), center_(center), radius_(radius) {}

bool CLCircularRegion::containsCoordinate(CLLocationCoordinate2D coordinate) const {
    double distance = 0;
    GeographicLib::Geodesic::WGS84().Inverse(center_.latitude, center_.longitude, coordinate.latitude,
                                              coordinate.longitude, distance);
    // A negative radius contains nothing, since the distance is never below 0; a distance of NaN
    // also compares false.
    return distance <= radius_;
}

std::shared_ptr<CLRegion> CLCircularRegion::copy() const { return std::make_shared<CLCircularRegion>(*this); }

}  // namespace corelocation
