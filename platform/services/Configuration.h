#pragma once

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace services {

// The configuration service: holds the build-time configuration dictionary (text keys to text
// values), answers lookups by key (an absent key gives none) and hands the whole dictionary to
// the JavaScript application as one constant. The app sets it once at start, before any lookup.
class Configuration {
public:
    static void set(foundation::Record dictionary);
    static std::optional<std::string> valueForKey(const std::string& key);
    static foundation::Record all();
};

}  // namespace services
