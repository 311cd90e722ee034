/*
 * Appends an argument-free "attestation" entry on each call, so repeated calls stay visible.
 */
#include "platform/services/AppAttestationBridge.h"

#include "platform/services/ServiceJournal.h"

namespace services {

void AppAttestationBridge::sharedInstance() { ServiceJournal::record("attestation", "sharedInstance", {}); }

}  // namespace services
