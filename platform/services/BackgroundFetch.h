#pragma once

#include <string>

namespace services {

// The background-fetch scheduler, told when launch has finished.
// A stand-in: each request is noted in ServiceJournal and nothing else happens. Any thread.
class BackgroundFetch {
public:
    static void didFinishLaunching();
};

}  // namespace services
