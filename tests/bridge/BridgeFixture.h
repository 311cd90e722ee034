/*
 * Runs a script bundle against the native widget module and records what the module passes on. A
 * script call goes through the harness to the module and from there to the recording facade or the
 * recording timer; the facade then forwards to a real manager, so a test can compare what was
 * handed over with what was kept. Events take the opposite way, from the manager to the script,
 * and cross several queues, so a test calls settle before it reads their results.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/bridge/GeneratedDependencyProvider.h"
#include "app/bridge/RCTNativeWidget.h"
#include "app/geofence/LocationManager.h"
#include "app/geofence/LocationManagerModule.h"
#include "app/liveactivity/LiveTimer.h"
#include "platform/corelocation/CLCircularRegion.h"
#include "platform/corelocation/LocationService.h"
#include "platform/foundation/StateFolder.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ApplicationDevice.h"
#include "tests/jsruntime/ScriptHarness.h"

namespace bridge_test {

using corelocation::CLAuthorizationStatus;
using corelocation::LocationService;
using corvela::LocationManager;
using corvela::RCTNativeWidget;
using foundation::List;
using foundation::Record;
using foundation::Value;
using script_test::Lines;

// The facade the module is given in tests: a fresh manager each, and a record of what it got.
class RecordingFacade : public corvela::LocationManagerModule {
public:
    using LocationManagerModule::LocationManagerModule;
    // Recorded before the call is forwarded, so a list that the manager refuses still shows up
    // here. An empty record therefore means that the module never got as far as the facade.
    bool addGeofencesWithGeofences(const List& geofences, std::shared_ptr<foundation::Error>* error) override {
        lists.push_back(geofences);
        return LocationManagerModule::addGeofencesWithGeofences(geofences, error);
    }
    bool addGeofenceWithIdentifier(const std::string& identifier, double latitude, double longitude, double radius,
                                   bool notifyOnEntry, bool notifyOnExit,
                                   std::shared_ptr<foundation::Error>* error) override {
        // The arguments are packed under the same six keys that the entries of a list carry, so a
        // test can compare the whole call with one record.
        singles.push_back(Value::record({{"identifier", identifier}, {"latitude", latitude}, {"longitude", longitude},
                                         {"radius", radius}, {"notifyOnEntry", notifyOnEntry},
                                         {"notifyOnExit", notifyOnExit}}));
        return LocationManagerModule::addGeofenceWithIdentifier(identifier, latitude, longitude, radius, notifyOnEntry,
                                                                notifyOnExit, error);
    }
    std::vector<List> lists;
    std::vector<Value> singles;
};

class RecordingLiveTimer : public corvela::LiveTimer {
public:
    // The base method is not called: an update leaves one row of three numbers and has no other
    // effect.
    void updateWidget(double timerStart, double breakStart, double breakLength) override {
        updates.push_back({timerStart, breakStart, breakLength});
    }
    void stopWidget() override { ++stops; }
    std::vector<std::vector<double>> updates;
    int stops = 0;
};

// Settles a promise-returning expression into one line: "<label> resolved <json>" or
// "<label> rejected <json of code, message, domain, nativeCode>".
inline const char* kReport = R"(
globalThis.report = (label, p) => p.then(
    v => console.log(label + ' resolved ' + JSON.stringify(v)),
    e => console.log(label + ' rejected ' + JSON.stringify({code: e.code, message: e.message, domain: e.domain,
                                                            nativeCode: e.nativeCode})));
globalThis.W = NativeModules.NativeWidget;
)";

// A runtime running a bundle that uses NativeWidget, with the module given a recording facade
// on a fresh geofence manager and a recording LiveTimer.
class BridgeTest : public ::testing::Test {
protected:
    // The process-wide state is reset and leftover main queue work is run before the new manager
    // exists, so nothing from an earlier test reaches it. The facade and the timer must be in
    // place before a script makes its first call on the module.
    void SetUp() override {
        foundation::UserDefaults::setStandardPath("");
        foundation::StateFolder::set(std::nullopt);
        LocationService::reset();
        LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedAlways);
        uikit::ApplicationDevice::reset();
        dispatch::main().drain();
        manager = LocationManager::create();
        facade = std::make_shared<RecordingFacade>(manager);
        liveTimer = std::make_shared<RecordingLiveTimer>();

        harness = std::make_unique<script_test::ScriptHarness>(jsruntime::makeGeneratedDependencyProvider());
        harness->start(std::string("AppRegistry.registerComponent('Corvela', () => () => {});") + kReport);
        module = std::dynamic_pointer_cast<RCTNativeWidget>(harness->factory->moduleForName("NativeWidget"));
        // A failed assertion leaves SetUp here, before the null pointer would be used.
        ASSERT_NE(module, nullptr);
        module->setLocationManager(facade);
        module->setLiveTimer(liveTimer);
    }

    // The fixture's own reference to the module goes first, then the runtime. The manager is still
    // alive at that point, so settle can run what they left on the queues; it skips the runtime
    // because harness is null by then.
    void TearDown() override {
        module.reset();
        harness.reset();
        settle();
        uikit::ApplicationDevice::reset();
    }

    Lines run(const std::string& script) { return harness->run(script); }

    // Lets events travel: the manager's event queue, the main queue, the runtime.
    void settle() {
        dispatch::main().drain();
        // The empty block waits its turn behind the events already queued. The second drain below
        // then runs what this queue and the runtime posted to the main queue in the meantime.
        manager->eventQueue().sync([] {});
        if (harness) harness->factory->waitUntilIdle();
        dispatch::main().drain();
    }

    // Calls the delegate method directly, so the identifier need not belong to a geofence that was
    // added. The centre and the radius are fixed; tests tell events apart by identifier alone.
    void enter(const std::string& id) {
        auto region = std::make_shared<corelocation::CLCircularRegion>(corelocation::CLLocationCoordinate2D{48, 11}, 100, id);
        manager->locationManagerDidEnterRegion(*manager->locationManager(), region);
    }

    std::shared_ptr<LocationManager> manager;
    std::shared_ptr<RecordingFacade> facade;
    std::shared_ptr<RecordingLiveTimer> liveTimer;
    std::unique_ptr<script_test::ScriptHarness> harness;
    // A shared reference: the module stays alive after the runtime lets go of it, unless a test
    // resets this one too.
    std::shared_ptr<RCTNativeWidget> module;
};

}  // namespace bridge_test
