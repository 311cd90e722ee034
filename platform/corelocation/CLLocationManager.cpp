/*
 * Forwards a client's requests to LocationService, whose state all clients share, and keeps just
 * the delegate and the desired accuracy per client. mutex_ guards those two fields; calls into the
 * service are made without holding it. Clients come from create(), which registers them for the
 * service's broadcasts.
 */
#include "platform/corelocation/CLLocationManager.h"

#include "platform/corelocation/CLBeaconRegion.h"
#include "platform/corelocation/CLCircularRegion.h"
#include "platform/corelocation/LocationService.h"

namespace corelocation {

std::shared_ptr<CLLocationManager> CLLocationManager::create() {
    // make_shared cannot reach the private constructor, hence the plain new.
    std::shared_ptr<CLLocationManager> client(new CLLocationManager);
    LocationService::registerClient(client);
    return client;
}

CLLocationManager::~CLLocationManager() = default;  // the service holds clients weakly

void CLLocationManager::setDelegate(std::weak_ptr<CLLocationManagerDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<CLLocationManagerDelegate> CLLocationManager::delegate() const {
    std::lock_guard lock(mutex_);
    // Null once the delegate is gone; otherwise the result keeps it alive while the service's
    // deliverTurn calls it.
    return delegate_.lock();
}

void CLLocationManager::setDesiredAccuracy(CLLocationAccuracy accuracy) {
    std::lock_guard lock(mutex_);
    desiredAccuracy_ = accuracy;
}

CLLocationAccuracy CLLocationManager::desiredAccuracy() const {
    std::lock_guard lock(mutex_);
    return desiredAccuracy_;
}

CLAuthorizationStatus CLLocationManager::authorizationStatus() const { return LocationService::authorizationStatus(); }

bool CLLocationManager::isMonitoringAvailableForClass(const std::type_info& regionClass) {
    // Compares exact types, so a class derived from either one gives false.
    if (regionClass != typeid(CLCircularRegion) && regionClass != typeid(CLBeaconRegion)) return false;
    return LocationService::isMonitoringAvailable();
}

std::shared_ptr<const CLLocation> CLLocationManager::location() const { return LocationService::lastFix(); }

std::vector<std::shared_ptr<const CLRegion>> CLLocationManager::monitoredRegions() const {
    return LocationService::monitoredRegions();
}

void CLLocationManager::startMonitoringForRegion(const std::shared_ptr<const CLRegion>& region) {
    if (!region) return;
    // shared_from_this needs an owning shared_ptr, which create() guarantees.
    LocationService::startMonitoring(shared_from_this(), *region);
}

void CLLocationManager::stopMonitoringForRegion(const std::shared_ptr<const CLRegion>& region) {
    if (!region) return;
    LocationService::stopMonitoring(region->identifier());
}

}  // namespace corelocation
