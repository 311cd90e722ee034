/*
 * Turns both ads calls into "ads" journal entries; the mute flag survives only as an entry's
 * argument.
 */
#include "platform/services/AdsService.h"

#include "platform/services/ServiceJournal.h"

namespace services {

void AdsService::start() { ServiceJournal::record("ads", "start", {}); }

void AdsService::setApplicationMuted(bool muted) { ServiceJournal::record("ads", "setApplicationMuted", {muted}); }

}  // namespace services
