#pragma once

#include <string>

namespace services {

// The splash screen, shown at launch unless the app was launched into the background.
// A stand-in: each request is noted in ServiceJournal and nothing else happens. Any thread.
class SplashScreen {
public:
    static void show();
};

}  // namespace services
