/*
 * Appends a "maps" entry per call, with the key as its only argument.
 */
#include "platform/services/MapsService.h"

#include "platform/services/ServiceJournal.h"

namespace services {

void MapsService::provideAPIKey(const std::string& key) { ServiceJournal::record("maps", "provideAPIKey", {key}); }

}  // namespace services
