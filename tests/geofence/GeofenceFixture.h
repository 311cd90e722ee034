#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/geofence/LocationManager.h"
#include "platform/corelocation/CLCircularRegion.h"
#include "platform/corelocation/CLLocationManager.h"
#include "platform/corelocation/LocationService.h"
#include "platform/foundation/StateFolder.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ApplicationDevice.h"

namespace geofence_test {

using corelocation::CLAuthorizationStatus;
using corelocation::LocationService;
using corvela::LocationManager;
using foundation::List;
using foundation::Record;
using foundation::Value;
using Strings = std::vector<std::string>;

inline Strings sorted(Strings s) {
    std::sort(s.begin(), s.end());
    return s;
}

// A geofence definition as the module hands it on.
inline Value definition(const std::string& id, double lat, double lon, double radius) {
    return Value(Record{{"identifier", id}, {"latitude", lat}, {"longitude", lon}, {"radius", radius}});
}

// A fresh simulated device (in memory), fresh user defaults and a log capture for each test.
class GeofenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::UserDefaults::setStandardPath("");
        foundation::StateFolder::set(std::nullopt);
        LocationService::reset();
        uikit::ApplicationDevice::reset();
        dispatch::main().drain();
    }

    void TearDown() override {
        for (const auto& m : managers) settle(*m);
        managers.clear();
        dispatch::main().drain();
        uikit::ApplicationDevice::reset();
    }

    // A manager made on the main thread with the device at `status`: set up and initialised.
    std::shared_ptr<LocationManager> makeManager(CLAuthorizationStatus status = CLAuthorizationStatus::authorizedAlways) {
        LocationService::setAuthorizationStatus(status);
        dispatch::main().drain();
        auto m = LocationManager::create();
        managers.push_back(m);
        return m;
    }

    // Runs what the main queue and the manager's event queue hold, and what that posts.
    static void settle(LocationManager& m) {
        dispatch::main().drain();
        m.eventQueue().sync([] {});
        dispatch::main().drain();
    }

    static std::optional<Value> stored() {
        return foundation::UserDefaults::standardUserDefaults()->objectForKey(LocationManager::savedGeofencesKey);
    }
    static void store(const Value& table) {
        foundation::UserDefaults::standardUserDefaults()->setObject(table, LocationManager::savedGeofencesKey);
    }
    static Strings storedIdentifiers() {
        Strings ids;
        if (auto s = stored(); s && s->isRecord())
            for (const auto& entry : s->asRecord()) ids.push_back(entry.first);
        return ids;
    }

    static Strings table(LocationManager& m) { return sorted(m.getGeofences()); }

    // What the service monitors for the app, seen through a client of its own.
    static Strings monitored() {
        Strings ids;
        for (const auto& r : corelocation::CLLocationManager::create()->monitoredRegions()) ids.push_back(r->identifier());
        return sorted(ids);
    }
    static std::shared_ptr<const corelocation::CLCircularRegion> monitoredRegion(const std::string& id) {
        for (const auto& r : corelocation::CLLocationManager::create()->monitoredRegions())
            if (r->identifier() == id) return std::dynamic_pointer_cast<const corelocation::CLCircularRegion>(r);
        return nullptr;
    }
    static Strings journal() { return LocationService::monitoringJournal(); }

    // Log lines other than the service's start reports, which every start writes.
    Strings logLines() const {
        Strings lines;
        for (auto& l : log.lines())
            if (l.rfind("📍 didStartMonitoringFor: ", 0) != 0) lines.push_back(l);
        return lines;
    }

    foundation::SystemLog::Capture log;
    std::vector<std::shared_ptr<LocationManager>> managers;
};

}  // namespace geofence_test
