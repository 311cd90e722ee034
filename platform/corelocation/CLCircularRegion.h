#pragma once

#include "platform/corelocation/CLLocationCoordinate2D.h"
#include "platform/corelocation/CLRegion.h"

namespace corelocation {

// A circle on the ground: the points whose geodesic distance (WGS84) from `center` is at most
// `radius`. Neither the centre nor the radius is checked; the service takes what it is given.
// Both flags start true.
class CLCircularRegion : public CLRegion {
public:
    CLCircularRegion(CLLocationCoordinate2D center, CLLocationDistance radius, std::string identifier);

    CLLocationCoordinate2D center() const { return center_; }
    CLLocationDistance radius() const { return radius_; }

    bool notifyOnEntry() const { return notifyOnEntry_; }
    bool notifyOnExit() const { return notifyOnExit_; }
    void setNotifyOnEntry(bool notify) { notifyOnEntry_ = notify; }
    void setNotifyOnExit(bool notify) { notifyOnExit_ = notify; }

    // The boundary counts as inside. A region whose radius is not a number contains nothing.
    bool containsCoordinate(CLLocationCoordinate2D coordinate) const;

    std::shared_ptr<CLRegion> copy() const override;

private:
    CLLocationCoordinate2D center_;
    CLLocationDistance radius_;
    bool notifyOnEntry_ = true;
    bool notifyOnExit_ = true;
};

}  // namespace corelocation
