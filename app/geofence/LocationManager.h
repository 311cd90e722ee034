#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/geofence/GeofenceError.h"
#include "platform/corelocation/CLCircularRegion.h"
#include "platform/corelocation/CLLocation.h"
#include "platform/corelocation/CLLocationManager.h"
#include "platform/corelocation/CLLocationManagerDelegate.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Value.h"
#include "platform/uikit/UIApplication.h"

namespace corvela {

// The app's geofence manager: owns the location client, the region table (the circular regions
// the JavaScript application asked to monitor, by identifier), the event handler and the buffer
// of events that wait for one. Keeps a copy of the table in the standard user defaults under
// "saved_geofences" so that geofences survive a restart.
//
// Threads (no locks):
// - main thread: every read and change of the region table, every start, stop and listing of
//   monitored regions, and the saves and restores of the stored table. Operations called
//   elsewhere post that work to the main queue and return before it is done (the run-on-main
//   rule); getGeofences instead waits for the main thread, so it must not be called from a
//   thread the main thread is waiting for.
// - calling thread: the authorisation and availability checks, building regions, reading the
//   entries of addGeofences (and building their stored entries, shared with the main thread,
//   which waits for those still being built when it saves), initialize's log lines,
//   endGeofenceBackgroundTask.
// - eventQueue: installing the event handler, and delivering or buffering events; the handler
//   is called there.
// - the location client's delegate callbacks arrive on the main thread.
//
// The process has one manager (shared), created on first use and never released. Tests make
// their own with create().
class LocationManager : public corelocation::CLLocationManagerDelegate,
                        public std::enable_shared_from_this<LocationManager> {
    struct ConstructionKey {
        explicit ConstructionKey() = default;
    };

public:
    // Takes one event record (a RegionEvent); returns nothing.
    using EventHandler = std::function<void(const foundation::Value&)>;

    static constexpr std::int64_t maxPendingEvents = 20;
    static constexpr const char* eventQueueLabel = "app.corvela.mobile.ios.LocationManager.events";
    static constexpr const char* savedGeofencesKey = "saved_geofences";

    // The process's manager: the first call creates it (once, whichever threads call at the same
    // moment) and starts its set-up; it is never released.
    static std::shared_ptr<LocationManager> shared();

    // A new manager with its set-up started: done before returning on the main thread, posted
    // to the main queue (returning first) elsewhere.
    static std::shared_ptr<LocationManager> create();

    explicit LocationManager(ConstructionKey);
    ~LocationManager() override;
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    // True when location access is granted (always or when in use); then also restores the
    // region table (run-on-main rule). Never asks the user for access.
    virtual bool initialize();

    // Add one region, or one per well-formed entry of `geofences` (records with "identifier",
    // "latitude", "longitude", "radius" and optional "notifyOnEntry"/"notifyOnExit"; other
    // entries are skipped silently). A region replaces the one held under its identifier.
    // Fail, before anything is built or changed, with permissionDenied without access or
    // monitoringUnavailable when the device cannot monitor circular regions.
    virtual std::optional<GeofenceError> addGeofence(const std::string& identifier, double latitude, double longitude,
                                                     double radius, bool notifyOnEntry, bool notifyOnExit);
    virtual std::optional<GeofenceError> addGeofences(const foundation::List& geofences);

    // Stops every monitored region with this identifier, whoever started it, and drops it from
    // the table. Quiet when nothing matches.
    virtual void removeGeofence(const std::string& identifier);
    // Stops every region the app monitors, also those started elsewhere, and empties the table.
    virtual void removeAllGeofences();

    // The identifiers in the region table, in no particular order.
    virtual std::vector<std::string> getGeofences();

    // Installs `handler` on the event queue, replacing the one before, and hands it the buffered
    // events, oldest first. Returns at once.
    virtual void setGeofenceEventHandler(EventHandler handler);

    // Ends the background task begun for an event, given its "backgroundTaskId" as the script
    // passes it (truncated toward zero). 0, a number with no 64-bit integer value (not a number,
    // an infinity, a magnitude of 2^63 or more) and a process without an application end nothing.
    virtual void endGeofenceBackgroundTask(double taskId);

    // The location client's callbacks (main thread).
    void locationManagerDidEnterRegion(corelocation::CLLocationManager& manager,
                                       const std::shared_ptr<const corelocation::CLRegion>& region) override;
    void locationManagerDidExitRegion(corelocation::CLLocationManager& manager,
                                      const std::shared_ptr<const corelocation::CLRegion>& region) override;
    void locationManagerDidStartMonitoringForRegion(
        corelocation::CLLocationManager& manager, const std::shared_ptr<const corelocation::CLRegion>& region) override;
    void locationManagerMonitoringDidFailForRegion(corelocation::CLLocationManager& manager,
                                                   const std::shared_ptr<const corelocation::CLRegion>& region,
                                                   const std::shared_ptr<const foundation::Error>& error) override;
    void locationManagerDidFailWithError(corelocation::CLLocationManager& manager,
                                         const std::shared_ptr<const foundation::Error>& error) override;
    void locationManagerDidChangeAuthorization(corelocation::CLLocationManager& manager) override;

    const std::shared_ptr<corelocation::CLLocationManager>& locationManager() const { return locationManager_; }
    // The queue on which the handler runs; a sync on it waits for every event posted before.
    dispatch::SerialQueue& eventQueue() const { return *eventQueue_; }

protected:
    // Sets the client's delegate and accuracy and runs initialize (run-on-main rule).
    virtual void configureLocationManager();

    // Builds the event for an entry or exit, begins its background task, and posts it to the
    // event queue. On the callback's thread; never waits.
    virtual void handleRegionEvent(const std::string& identifier, const std::string& action,
                                   const corelocation::CLCircularRegion& region,
                                   const std::shared_ptr<const corelocation::CLLocation>& location);

    // Main thread: writes the region table whole under "saved_geofences". Reports no failure.
    virtual void saveGeofences();
    // Rebuilds the region table from the stored table and starts the regions the service does
    // not monitor yet; does not save (run-on-main rule).
    virtual void restoreGeofences();

private:
    // One change of the region table, as its save needs to know it (see saveChange).
    struct TableChange {
        std::vector<std::shared_ptr<const corelocation::CLCircularRegion>> stored;
        std::optional<std::string> removed;
        bool removedAll = false;

        static TableChange storing(std::vector<std::shared_ptr<const corelocation::CLCircularRegion>> regions) {
            return {std::move(regions), std::nullopt, false};
        }
        static TableChange removing(std::string identifier) { return {{}, std::move(identifier), false}; }
        static TableChange removingAll() { return {{}, std::nullopt, true}; }
    };

    void runOnMainThread(std::function<void(LocationManager&)> work);
    void saveChange(const TableChange& change);
    void restoreOnMainThread();
    void deliverOrBufferEvent(const foundation::Value& event);
    std::optional<GeofenceError> checkAccess() const;
    static std::shared_ptr<const uikit::UIApplication> sharedApplicationIfAvailable();

    // A region of the table with its stored entry, made at the first save that holds it rather
    // than at every save of the whole table.
    struct Geofence {
        std::shared_ptr<const corelocation::CLCircularRegion> region;
        std::optional<foundation::Value> stored;
    };

    const std::shared_ptr<corelocation::CLLocationManager> locationManager_;
    std::map<std::string, Geofence> geofences_;  // main thread
    EventHandler eventHandler_;                    // eventQueue
    std::deque<foundation::Value> pendingEvents_;  // eventQueue
    const std::shared_ptr<dispatch::SerialQueue> eventQueue_;
    // Main thread. Until a restore has run, the table may lack regions that are stored, so
    // saves change the stored table rather than replace it.
    bool restoreHasRun_ = false;
};

}  // namespace corvela
