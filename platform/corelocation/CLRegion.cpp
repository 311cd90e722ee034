/*
 * Stores a region's identifier, moved in, and defines its virtual destructor.
 */
#include "platform/corelocation/CLRegion.h"

namespace corelocation {

CLRegion::CLRegion(std::string identifier) : identifier_(std::move(identifier)) {}

CLRegion::~CLRegion() = default;

}  // namespace corelocation
