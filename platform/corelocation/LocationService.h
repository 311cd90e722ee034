#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/corelocation/CLAuthorizationStatus.h"
#include "platform/corelocation/CLLocation.h"
#include "platform/corelocation/CLRegion.h"

namespace corelocation {

class CLLocationManager;

// The device's location service: what it holds for the app (monitored regions, authorisation,
// last fix) and the device's own settings (whether region monitoring is available, how many
// regions an app may monitor). Clients (CLLocationManager) reach it for the app; the device
// console and tests drive it through the operations below. Safe from any thread.
//
// The monitored regions and the authorisation belong to the device, not to a run of the app:
// with a state folder (foundation::StateFolder) they are kept in "location/state.json" inside it
// and come back at the next launch; without one they live in memory. The file is written behind
// the changes (foundation::WriteBehind: within 100 ms, a burst in one write, always whole); an
// unreadable one is kept aside with one system-log line, and the service starts empty.
//
// Every callback goes to a client's delegate on the main thread, posted to the main queue.
class LocationService {
public:
    // The state of a fresh launch of the app: what the state folder holds now (or nothing
    // without one), no fix, monitoring available, a limit of 20 regions, an empty journal.
    // Writes still pending for the previous launch are finished first. Clients stay registered.
    static void reset();

    // Changes the authorisation, keeps it, and tells every live client's delegate
    // (locationManagerDidChangeAuthorization) when the value differs from the one before.
    static void setAuthorizationStatus(CLAuthorizationStatus status);
    static CLAuthorizationStatus authorizationStatus();

    // Whether the device can monitor regions at all (available at launch).
    static void setMonitoringAvailable(bool available);
    static bool isMonitoringAvailable();

    // How many regions the app may monitor at once (20 at launch). A start beyond it fails.
    static void setRegionLimit(std::size_t limit);

    // A new fix: it becomes every client's location, and every monitored circular region whose
    // boundary it crosses reports an entry or an exit (as its flags allow) to every live client.
    // A region's side starts from the fix at hand when its monitoring starts (outside with none).
    static void reportFix(const CLLocation& fix);
    // The device loses its fix: clients' location becomes none; regions keep their side.
    static void clearFix();

    // Reports an entry into / exit from the monitored region with this identifier (of any kind)
    // to every live client, whatever its flags. False, and nothing reported, when no such
    // region is monitored.
    static bool reportEnter(const std::string& identifier);
    static bool reportExit(const std::string& identifier);
    // Reports to every live client that monitoring the region failed, with an error (domain
    // "kCLErrorDomain", code 5) whose description is `description`. With no identifier the
    // report names no region; an identifier that names no monitored region gives false.
    static bool reportMonitoringFailure(const std::optional<std::string>& identifier, const std::string& description);
    // Reports a client error (domain "kCLErrorDomain", code 0) to every live client.
    static void reportError(const std::string& description);

    // What the app asked of the service, in order: "start ID" and "stop ID" for every start and
    // stop request, whether it changed anything or not. Cleared by reset().
    static std::vector<std::string> monitoringJournal();

    // The identifiers of the regions monitored now (the device console completes them).
    static std::vector<std::string> monitoredIdentifiers();

    // Returns once every change made so far is in the state folder.
    static void synchronize();

private:
    friend class CLLocationManager;
    static void registerClient(const std::shared_ptr<CLLocationManager>& client);
    static std::shared_ptr<const CLLocation> lastFix();
    static std::vector<std::shared_ptr<const CLRegion>> monitoredRegions();
    static void startMonitoring(const std::shared_ptr<CLLocationManager>& client, const CLRegion& region);
    static void stopMonitoring(const std::string& identifier);
};

}  // namespace corelocation
