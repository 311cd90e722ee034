/*
 * Turns the geofence manager's interface into one of booleans, error objects and plain lists.
 * Calls go straight to the manager held in manager_ and run on whichever thread made them. The two
 * adding calls pass the manager's optional failure through report, which gets the error object
 * from errorFor.
 */
#include "app/geofence/LocationManagerModule.h"

namespace corvela {

std::shared_ptr<LocationManagerModule> LocationManagerModule::shared() {
    // The pointer's heap-allocated holder is never deleted, so no static destructor tears the
    // facade down at exit while other threads may still be calling it.
    static auto* instance = new std::shared_ptr<LocationManagerModule>(std::make_shared<LocationManagerModule>());
    return *instance;
}

LocationManagerModule::LocationManagerModule() : manager_(LocationManager::shared()) {}

LocationManagerModule::LocationManagerModule(std::shared_ptr<LocationManager> manager) : manager_(std::move(manager)) {}

LocationManagerModule::~LocationManagerModule() = default;

std::shared_ptr<foundation::Error> LocationManagerModule::errorFor(GeofenceError error) {
    // The enum's numeric value becomes the error code, so reordering the cases of GeofenceError
    // changes the codes that callers receive.
    return foundation::Error::make(errorDomain, static_cast<std::int64_t>(error));
}

bool LocationManagerModule::report(const std::optional<GeofenceError>& failure,
                                   std::shared_ptr<foundation::Error>* error) {
    // An empty optional means success. The slot is not cleared then, so an error left there by an
    // earlier call stays: the returned boolean tells the outcome, not the slot.
    if (!failure) return true;
    if (error) *error = errorFor(*failure);
    return false;
}

bool LocationManagerModule::initialize() { return manager_->initialize(); }

bool LocationManagerModule::addGeofenceWithIdentifier(const std::string& identifier, double latitude,
                                                      double longitude, double radius, bool notifyOnEntry,
                                                      bool notifyOnExit, std::shared_ptr<foundation::Error>* error) {
    return report(manager_->addGeofence(identifier, latitude, longitude, radius, notifyOnEntry, notifyOnExit), error);
}

bool LocationManagerModule::addGeofencesWithGeofences(const foundation::List& geofences,
                                                      std::shared_ptr<foundation::Error>* error) {
    return report(manager_->addGeofences(geofences), error);
}

void LocationManagerModule::removeGeofenceWithIdentifier(const std::string& identifier) {
    manager_->removeGeofence(identifier);
}

void LocationManagerModule::removeAllGeofences() { manager_->removeAllGeofences(); }

foundation::List LocationManagerModule::getGeofences() {
    foundation::List identifiers;
    // The vector is returned by value and lives until the loop ends, so each string can be moved
    // into the list instead of copied.
    for (auto& identifier : manager_->getGeofences()) identifiers.emplace_back(std::move(identifier));
    return identifiers;
}

void LocationManagerModule::setGeofenceEventHandler(std::function<void(const foundation::Value&)> handler) {
    // The wrapper owns the caller's handler; it goes when the manager lets go of the wrapper.
    manager_->setGeofenceEventHandler([handler = std::move(handler)](const foundation::Value& event) { handler(event); });
}

void LocationManagerModule::endGeofenceBackgroundTaskWithTaskId(double taskId) {
    manager_->endGeofenceBackgroundTask(taskId);
}

}  // namespace corvela
