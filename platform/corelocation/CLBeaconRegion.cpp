/*
 * Builds beacon regions from an identifier alone and copies them without losing the derived type.
 */
#include "platform/corelocation/CLBeaconRegion.h"

namespace corelocation {

CLBeaconRegion::CLBeaconRegion(std::string identifier) : CLRegion(std::move(identifier)) {}

std::shared_ptr<CLRegion> CLBeaconRegion::copy() const { return std::make_shared<CLBeaconRegion>(*this); }

}  // namespace corelocation
