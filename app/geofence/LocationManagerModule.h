#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/geofence/GeofenceError.h"
#include "app/geofence/LocationManager.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace corvela {

// The process-wide facade through which the native module reaches the geofence manager. It only
// translates: each operation forwards to the manager operation of the same name, on the
// caller's thread, and a GeofenceError comes back as a false result plus, when the caller gives
// a slot, an error object of domain "Corvela.GeofenceError" with the case index as code and no
// user information. Holds no state beyond its manager; safe from any thread, also at once.
class LocationManagerModule {
public:
    static constexpr const char* errorDomain = "Corvela.GeofenceError";

    // The process's facade: the first call creates it (once, whichever threads call at the same
    // moment), bringing the shared manager into being; it is never released.
    static std::shared_ptr<LocationManagerModule> shared();

    // Forwards to LocationManager::shared().
    LocationManagerModule();
    // Forwards to `manager`: for tests, which need a fresh manager each.
    explicit LocationManagerModule(std::shared_ptr<LocationManager> manager);
    virtual ~LocationManagerModule();

    virtual bool initialize();

    // True on success, leaving `*error` untouched; false on failure, storing the error object in
    // `*error` when `error` is not null. Nothing has changed after a failure.
    virtual bool addGeofenceWithIdentifier(const std::string& identifier, double latitude, double longitude,
                                           double radius, bool notifyOnEntry, bool notifyOnExit,
                                           std::shared_ptr<foundation::Error>* error);
    virtual bool addGeofencesWithGeofences(const foundation::List& geofences, std::shared_ptr<foundation::Error>* error);

    virtual void removeGeofenceWithIdentifier(const std::string& identifier);
    virtual void removeAllGeofences();
    // A list of text: the identifiers in the region table.
    virtual foundation::List getGeofences();
    // The manager keeps `handler` until another replaces it and calls it on its event queue.
    virtual void setGeofenceEventHandler(std::function<void(const foundation::Value&)> handler);
    virtual void endGeofenceBackgroundTaskWithTaskId(double taskId);

    const std::shared_ptr<LocationManager>& manager() const { return manager_; }

    // The error object a GeofenceError becomes at this boundary.
    static std::shared_ptr<foundation::Error> errorFor(GeofenceError error);

private:
    static bool report(const std::optional<GeofenceError>& failure, std::shared_ptr<foundation::Error>* error);

    const std::shared_ptr<LocationManager> manager_;
};

}  // namespace corvela
