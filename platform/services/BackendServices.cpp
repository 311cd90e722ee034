/*
 * Appends one argument-free "backend" entry per configure call, without merging repeats.
 */
#include "platform/services/BackendServices.h"

#include "platform/services/ServiceJournal.h"

namespace services {

void BackendServices::configure() { ServiceJournal::record("backend", "configure", {}); }

}  // namespace services
