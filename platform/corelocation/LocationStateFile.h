#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/corelocation/CLRegion.h"

namespace corelocation {

// The text of the location service's state file: the authorisation and the monitored regions as
// JSON, laid out as nlohmann's dump(2) of
//   {"authorization": N, "regions": [{"identifier"|"identifierBytes", "kind", "latitude",
//    "longitude", "notifyOnEntry", "notifyOnExit", "radius"}, …]}
// (keys in sorted order, two spaces per level, no final line break). A file once written keeps
// reading, and the same state always gives the same bytes. Doubles JSON has no number for are the
// strings "NaN", "+Infinity", "-Infinity"; an identifier that is not strict UTF-8 is kept as its
// bytes in lowercase hexadecimal under "identifierBytes". Pure functions, safe from any thread.
struct LocationStateFile {
    std::int32_t authorization = 0;
    // In the file's order; a later region replaces an earlier one of the same identifier.
    std::vector<std::shared_ptr<const CLRegion>> regions;

    // The file for `regions` (each a CLCircularRegion or a CLBeaconRegion, in the order given:
    // the service gives them by identifier).
    static std::string encode(std::int32_t authorization, const std::vector<std::shared_ptr<const CLRegion>>& regions);

    // Reads a file of this shape. Throws std::exception, its text the reason, for any other bytes.
    static LocationStateFile decode(const std::string& bytes);
};

}  // namespace corelocation
