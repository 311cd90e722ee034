#pragma once

#include "platform/corelocation/CLRegion.h"

namespace corelocation {

// A region defined by radio beacons rather than by a place on the ground. The simulated device
// has no beacons: such a region is monitored and can be reported entered or left by the device
// console, but no fix ever crosses it.
class CLBeaconRegion : public CLRegion {
public:
    explicit CLBeaconRegion(std::string identifier);

    std::shared_ptr<CLRegion> copy() const override;
};

}  // namespace corelocation
