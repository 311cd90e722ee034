// Figures for the geofence manager on the simulated device:
// - one addGeofences call of 1,000 and of 10,000 geofences, on the main thread, including the
//   rewrite of the stored table in a user-defaults file (per call, and per region);
// - a restore of 10,000 stored geofences that the service does not monitor yet;
// - region events per second from the location callback to the installed handler.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/geofence/LocationManager.h"
#include "platform/corelocation/CLCircularRegion.h"
#include "platform/corelocation/LocationService.h"
#include "platform/foundation/StateFolder.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/uikit/ApplicationDevice.h"

namespace {

using corelocation::CLAuthorizationStatus;
using corelocation::LocationService;
using corvela::LocationManager;
using foundation::List;
using foundation::Record;
using foundation::Value;

// A device that grants access, monitors as many regions as asked, keeps user defaults in a real
// file, and keeps the log off the terminal.
struct Device {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("geofence-bench-" + std::to_string(::getpid()));

    Device() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        foundation::SystemLog::setStandardErrorEnabled(false);
        foundation::UserDefaults::setStandardPath((folder / "Preferences.plist").string());
        foundation::StateFolder::set(std::nullopt);
        LocationService::reset();
        LocationService::setRegionLimit(1'000'000);
        LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedAlways);
        uikit::ApplicationDevice::reset();
        dispatch::main().drain();
    }
    ~Device() {
        dispatch::main().drain();
        foundation::UserDefaults::setStandardPath("");
        foundation::SystemLog::setStandardErrorEnabled(true);
        std::filesystem::remove_all(folder);
    }
};

List definitions(int count) {
    List list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.push_back(Value(Record{{"identifier", "geofence-" + std::to_string(i)},
                                    {"latitude", 48.0 + i * 1e-4},
                                    {"longitude", 11.0 + i * 1e-4},
                                    {"radius", 150.0},
                                    {"notifyOnEntry", true},
                                    {"notifyOnExit", i % 2 == 0}}));
    return list;
}

void perRegion(benchmark::State& state, std::int64_t regions) {
    state.SetItemsProcessed(state.iterations() * regions);
    state.counters["per_region"] =
        benchmark::Counter(static_cast<double>(regions), benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

void BM_AddGeofences(benchmark::State& state) {
    Device device;
    const auto count = static_cast<int>(state.range(0));
    const List list = definitions(count);
    auto manager = LocationManager::create();
    for (auto _ : state) {
        manager->addGeofences(list);  // main thread: table, monitoring and save happen in the call
        state.PauseTiming();
        dispatch::main().drain();  // the service's start reports
        manager->removeAllGeofences();
        dispatch::main().drain();
        state.ResumeTiming();
    }
    perRegion(state, count);
}
BENCHMARK(BM_AddGeofences)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RestoreGeofences(benchmark::State& state) {
    Device device;
    const auto count = static_cast<int>(state.range(0));
    Record table;
    for (int i = 0; i < count; ++i)
        table.emplace("geofence-" + std::to_string(i),
                      Value(Record{{"latitude", 48.0 + i * 1e-4},
                                   {"longitude", 11.0},
                                   {"radius", 150.0},
                                   {"notifyOnEntry", true},
                                   {"notifyOnExit", true}}));
    foundation::UserDefaults::standardUserDefaults()->setObject(Value(table), LocationManager::savedGeofencesKey);
    auto manager = LocationManager::create();  // restores once already
    auto probe = corelocation::CLLocationManager::create();
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& region : probe->monitoredRegions()) probe->stopMonitoringForRegion(region);
        dispatch::main().drain();
        state.ResumeTiming();
        manager->initialize();  // main thread: the restore runs within the call
        state.PauseTiming();
        dispatch::main().drain();
        state.ResumeTiming();
    }
    if (manager->getGeofences().size() != static_cast<std::size_t>(count)) state.SkipWithError("restore incomplete");
    perRegion(state, count);
}
BENCHMARK(BM_RestoreGeofences)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RegionEvents(benchmark::State& state) {
    Device device;
    // Due at once, so that the expiry timers of ended tasks drain between batches.
    uikit::ApplicationDevice::setBackgroundTimeLimit(std::chrono::nanoseconds(0));
    constexpr int kBatch = 1'000;
    auto manager = LocationManager::create();
    std::atomic<std::int64_t> handled{0};
    // As the script would: each event's background task is ended once the event is handled.
    manager->setGeofenceEventHandler([&handled, weak = std::weak_ptr<LocationManager>(manager)](const Value& event) {
        if (auto m = weak.lock()) m->endGeofenceBackgroundTask(event.objectForKey("backgroundTaskId")->doubleValue());
        handled.fetch_add(1, std::memory_order_relaxed);
    });
    auto region = std::make_shared<const corelocation::CLCircularRegion>(
        corelocation::CLLocationCoordinate2D{48.1, 11.5}, 150, "home");
    auto& client = *manager->locationManager();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) manager->locationManagerDidEnterRegion(client, region);
        manager->eventQueue().sync([] {});  // every event of the batch has reached the handler
        state.PauseTiming();
        dispatch::main().drain();
        state.ResumeTiming();
    }
    if (handled.load() != state.iterations() * kBatch) state.SkipWithError("events lost");
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["events_per_second"] =
        benchmark::Counter(static_cast<double>(kBatch), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RegionEvents)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
