// The process-wide facade and manager. Alone in this process: once they exist they hear every
// device callback for the rest of it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/geofence/LocationManager.h"
#include "app/geofence/LocationManagerModule.h"
#include "platform/corelocation/LocationService.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/UserDefaults.h"

namespace {

using corvela::LocationManager;
using corvela::LocationManagerModule;

TEST(SharedInstance, TwoThreadsAtOnceGetTheOneFacadeAndItsManager) {
    foundation::UserDefaults::setStandardPath("");
    corelocation::LocationService::reset();

    std::atomic<int> ready{0};
    std::shared_ptr<LocationManagerModule> seen[2];
    auto call = [&](int i) {
        ++ready;
        while (ready.load() < 2) {
        }
        seen[i] = LocationManagerModule::shared();
    };
    std::thread a(call, 0), b(call, 1);
    a.join();
    b.join();

    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], LocationManagerModule::shared());
    EXPECT_EQ(seen[0]->manager(), LocationManager::shared());

    // Made off the main thread: its set-up waits for the main thread.
    EXPECT_EQ(LocationManager::shared()->locationManager()->delegate(), nullptr);
    dispatch::main().drain();
    EXPECT_EQ(LocationManager::shared()->locationManager()->delegate(), LocationManager::shared());
}

}  // namespace
