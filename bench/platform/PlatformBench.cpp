// What the simulated device's basic services cost: a durable user-defaults write, and one hop
// through a serial queue.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/UserDefaults.h"

namespace {

void BM_UserDefaultsSetRecord(benchmark::State& state) {
    char pattern[] = "/tmp/defaults-bench-XXXXXX";
    const std::string dir = ::mkdtemp(pattern);
    foundation::UserDefaults defaults(dir + "/prefs.plist");
    foundation::Record table;
    for (int i = 0; i < state.range(0); ++i)
        table["region-" + std::to_string(i)] = foundation::Value::record(
            {{"latitude", 48.0 + i * 1e-4}, {"longitude", 11.0}, {"radius", 100.0}, {"notifyOnEntry", true},
             {"notifyOnExit", true}});
    const foundation::Value value(std::move(table));
    for (auto _ : state) defaults.setObject(value, "saved_geofences");
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_UserDefaultsSetRecord)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SerialQueueHop(benchmark::State& state) {
    dispatch::SerialQueue queue("bench.hop");
    for (auto _ : state) queue.sync([] {});
}
BENCHMARK(BM_SerialQueueHop);

}  // namespace
