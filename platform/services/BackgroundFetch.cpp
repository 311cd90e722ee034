/*
 * Appends an argument-free "backgroundFetch" entry each time launch is reported as finished.
 */
#include "platform/services/BackgroundFetch.h"

#include "platform/services/ServiceJournal.h"

namespace services {

void BackgroundFetch::didFinishLaunching() { ServiceJournal::record("backgroundFetch", "didFinishLaunching", {}); }

}  // namespace services
