/*
 * Appends an argument-free "splash" entry each time show is called.
 */
#include "platform/services/SplashScreen.h"

#include "platform/services/ServiceJournal.h"

namespace services {

void SplashScreen::show() { ServiceJournal::record("splash", "show", {}); }

}  // namespace services
