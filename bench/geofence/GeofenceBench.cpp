// Figures for the geofence manager and the device's stores, each beside its floor measured in the
// same run (counters floor_ms and ratio) or its goal:
// - addGeofences of 1,000, 10,000 and 50,000 until the table is on disk, beside libplist
//   building and writing the same table once (per region too, to show it linear);
// - 1,500 single adds then getGeofences (goal 500 ms);
// - a launch's restore of 10,000 stored geofences (reading the defaults and rebuilding the
//   table), beside libplist reading the same file;
// - the flush at exit after 100,000 table changes (goal 1 s);
// - ending 10,000 stored Live Activities as stopWidget does, until on disk (goal 500 ms);
// - region events per second from the location callback to the installed handler.
#include <benchmark/benchmark.h>

#include <plist/plist.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "app/geofence/LocationManager.h"
#include "platform/corelocation/CLCircularRegion.h"
#include "platform/corelocation/LocationService.h"
#include "platform/foundation/StateFolder.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/SystemLog.h"
#include "platform/activitykit/Activity.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WriteBehind.h"
#include "shared/LiveTimerWidgetAttributes.h"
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

double millisecondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median of three runs of `work`, in milliseconds.
double floorOf(const std::function<void()>& work) {
    double runs[3];
    for (double& r : runs) r = millisecondsOf(work);
    std::sort(runs, runs + 3);
    return runs[1];
}

// Times the measured part of each iteration by hand (the benchmarks use manual time), so that
// the figure and its floor can be set side by side.
struct Timing {
    benchmark::State& state;
    double totalMs = 0;
    std::int64_t runs = 0;

    void measure(const std::function<void()>& work) {
        const double ms = millisecondsOf(work);
        state.SetIterationTime(ms / 1000);
        totalMs += ms;
        ++runs;
    }
    void against(double floorMs) const {
        state.counters["floor_ms"] = floorMs;
        state.counters["ratio"] = runs ? totalMs / static_cast<double>(runs) / floorMs : 0;
    }
    void againstGoal(double goalMs) const {
        state.counters["goal_ms"] = goalMs;
        state.counters["ratio"] = runs ? totalMs / static_cast<double>(runs) / goalMs : 0;
    }
};

// The floor of a save: libplist building the user-defaults dictionary that holds the table, and
// writing it to its file once (atomically and synced, as every store does).
void libplistWrite(const List& definitions, const std::string& path) {
    plist_t root = plist_new_dict();
    plist_t table = plist_new_dict();
    for (const Value& d : definitions) {
        const Record& r = d.asRecord();
        plist_t entry = plist_new_dict();
        plist_dict_set_item(entry, "latitude", plist_new_real(r.at("latitude").doubleValue()));
        plist_dict_set_item(entry, "longitude", plist_new_real(r.at("longitude").doubleValue()));
        plist_dict_set_item(entry, "radius", plist_new_real(r.at("radius").doubleValue()));
        plist_dict_set_item(entry, "notifyOnEntry", plist_new_bool(r.at("notifyOnEntry").boolValue()));
        plist_dict_set_item(entry, "notifyOnExit", plist_new_bool(r.at("notifyOnExit").boolValue()));
        plist_dict_set_item(table, r.at("identifier").text().c_str(), entry);
    }
    plist_dict_set_item(root, "saved_geofences", table);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    foundation::writeFileAtomically(path, std::string_view(bin, length));
    plist_to_bin_free(bin);
    plist_free(root);
}

// The floor of a restore: libplist reading the file and parsing it once.
void libplistRead(const std::string& path) {
    const std::string bytes = *foundation::readFile(path);
    plist_t root = nullptr;
    plist_from_bin(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root || plist_dict_get_size(plist_dict_get_item(root, "saved_geofences")) == 0) std::abort();
    plist_free(root);
}

void synchronizeDefaults() { foundation::UserDefaults::standardUserDefaults()->synchronize(); }

void BM_AddGeofencesUntilSaved(benchmark::State& state) {
    Device device;
    const auto count = static_cast<int>(state.range(0));
    const List list = definitions(count);
    const double floorMs = floorOf([&] { libplistWrite(list, (device.folder / "floor.plist").string()); });
    auto manager = LocationManager::create();
    Timing timing{state};
    for (auto _ : state) {
        timing.measure([&] {
            manager->addGeofences(list);  // main thread: table, monitoring and save happen in the call
            synchronizeDefaults();
        });
        dispatch::main().drain();  // the service's start reports
        manager->removeAllGeofences();
        synchronizeDefaults();
        dispatch::main().drain();
    }
    perRegion(state, count);
    timing.against(floorMs);
}
BENCHMARK(BM_AddGeofencesUntilSaved)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SingleAddsThenGetGeofences(benchmark::State& state) {
    Device device;
    const auto count = static_cast<int>(state.range(0));
    auto manager = LocationManager::create();
    Timing timing{state};
    for (auto _ : state) {
        timing.measure([&] {
            for (int i = 0; i < count; ++i)
                manager->addGeofence("geofence-" + std::to_string(i), 48.0 + i * 1e-4, 11.0, 150, true, true);
            if (manager->getGeofences().size() != static_cast<std::size_t>(count)) state.SkipWithError("adds lost");
        });
        dispatch::main().drain();
        manager->removeAllGeofences();
        synchronizeDefaults();
        dispatch::main().drain();
    }
    timing.againstGoal(500);
}
BENCHMARK(BM_SingleAddsThenGetGeofences)->Arg(1'500)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_RestoreAtLaunch(benchmark::State& state) {
    Device device;
    const auto count = static_cast<int>(state.range(0));
    const std::string defaults = (device.folder / "Preferences.plist").string();
    auto manager = LocationManager::create();
    manager->addGeofences(definitions(count));
    synchronizeDefaults();
    const double floorMs = floorOf([&] { libplistRead(defaults); });
    auto probe = corelocation::CLLocationManager::create();
    Timing timing{state};
    for (auto _ : state) {
        for (const auto& region : probe->monitoredRegions()) probe->stopMonitoringForRegion(region);
        dispatch::main().drain();
        // A launch starts with nothing in memory.
        manager.reset();
        foundation::UserDefaults::setStandardPath("");
        timing.measure([&] {
            foundation::UserDefaults::setStandardPath(defaults);  // the launch reads the file…
            manager = LocationManager::create();  // …and restores within the call on the main thread
        });
        dispatch::main().drain();
    }
    if (manager->getGeofences().size() != static_cast<std::size_t>(count)) state.SkipWithError("restore incomplete");
    perRegion(state, count);
    timing.against(floorMs);
}
BENCHMARK(BM_RestoreAtLaunch)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime();

// The time from the script's last change to the stores being on disk, as at exit.
void BM_FlushAtExitAfterChanges(benchmark::State& state) {
    Device device;
    const auto changes = static_cast<int>(state.range(0));
    auto manager = LocationManager::create();
    Timing timing{state};
    for (auto _ : state) {
        for (int i = 0; i < changes; ++i) {
            if (i % 2 == 0) {
                manager->addGeofence("geofence-" + std::to_string(i % 200), 48.0, 11.0, 150, true, true);
            } else {
                manager->removeGeofence("geofence-" + std::to_string((i - 1) % 200));
            }
        }
        dispatch::main().drain();
        timing.measure([] { foundation::WriteBehind::flushAll(); });
    }
    timing.againstGoal(1000);
}
BENCHMARK(BM_FlushAtExitAfterChanges)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// stopWidget's end task over the stored activities, until the store is on disk.
void BM_EndStoredActivities(benchmark::State& state) {
    using Timer = activitykit::Activity<corvela::LiveTimerWidgetAttributes>;
    using ContentState = corvela::LiveTimerWidgetAttributes::ContentState;
    Device device;
    foundation::StateFolder::set((device.folder / "device").string());
    auto& store = activitykit::ActivityStore::shared();
    store.reset();
    const auto count = static_cast<int>(state.range(0));
    Timing timing{state};
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) Timer::request({"Timer"}, ContentState(1700000000000.0 + i, 0, 0));
        store.synchronize();
        timing.measure([&] {
            for (const auto& activity : Timer::activities())
                activity.end(std::nullopt, activitykit::DismissalPolicy::immediate).wait();
            store.synchronize();
        });
    }
    if (!Timer::activities().empty()) state.SkipWithError("activities left");
    store.reset();
    foundation::StateFolder::set(std::nullopt);
    timing.againstGoal(500);
}
BENCHMARK(BM_EndStoredActivities)->Arg(10'000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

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
