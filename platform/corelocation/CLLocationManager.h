#pragma once

#include <memory>
#include <mutex>
#include <typeinfo>
#include <vector>

#include "platform/corelocation/CLAuthorizationStatus.h"
#include "platform/corelocation/CLLocation.h"
#include "platform/corelocation/CLLocationManagerDelegate.h"
#include "platform/corelocation/CLRegion.h"

namespace corelocation {

// One client of the device's location service. An app may make several; they share what the
// service holds for the app: the monitored regions, the authorisation and the last fix.
//
// Threads: authorizationStatus and isMonitoringAvailableForClass may be called from any thread.
// The app starts, stops and lists monitored regions on the main thread (the service itself is
// safe from any thread). Callbacks reach the delegate on the main thread, posted to the main
// queue; a client or delegate that is gone by then misses them.
class CLLocationManager : public std::enable_shared_from_this<CLLocationManager> {
public:
    // A new client, registered with the service for the callbacks meant for every client.
    static std::shared_ptr<CLLocationManager> create();
    ~CLLocationManager();

    CLLocationManager(const CLLocationManager&) = delete;
    CLLocationManager& operator=(const CLLocationManager&) = delete;

    // Held weakly: the client never keeps its delegate alive.
    void setDelegate(std::weak_ptr<CLLocationManagerDelegate> delegate);
    std::shared_ptr<CLLocationManagerDelegate> delegate() const;

    void setDesiredAccuracy(CLLocationAccuracy accuracy);
    CLLocationAccuracy desiredAccuracy() const;

    // The app's current authorisation. Any thread.
    CLAuthorizationStatus authorizationStatus() const;

    // Whether the device can monitor regions of this class (CLCircularRegion, CLBeaconRegion);
    // false for any other class. Any thread.
    static bool isMonitoringAvailableForClass(const std::type_info& regionClass);

    // The most recent fix, or none when the device has none.
    std::shared_ptr<const CLLocation> location() const;

    // The regions the service monitors for the app, whichever client started them; order not
    // specified.
    std::vector<std::shared_ptr<const CLRegion>> monitoredRegions() const;

    // Starts monitoring a copy of `region`, replacing a region held under the same identifier.
    // Reports the start to this client's delegate, or a monitoring failure when the app already
    // holds as many regions as the device allows (the region is then not monitored).
    void startMonitoringForRegion(const std::shared_ptr<const CLRegion>& region);
    // Stops the monitored region with `region`'s identifier, if any. Reports nothing.
    void stopMonitoringForRegion(const std::shared_ptr<const CLRegion>& region);

private:
    CLLocationManager() = default;

    mutable std::mutex mutex_;
    std::weak_ptr<CLLocationManagerDelegate> delegate_;
    CLLocationAccuracy desiredAccuracy_ = kCLLocationAccuracyBest;  // the platform's default
};

}  // namespace corelocation
