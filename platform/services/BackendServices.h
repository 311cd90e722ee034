#pragma once

#include <string>

namespace services {

// The mobile back-end services, configured once at launch.
// A stand-in: each request is noted in ServiceJournal and nothing else happens. Any thread.
class BackendServices {
public:
    static void configure();
};

}  // namespace services
