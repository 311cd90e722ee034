// What the simulated device's basic services cost: a durable user-defaults write, and one hop
// through a serial queue (a sync: there and back) beside two floors measured in the same run, a
// bare mutex-and-condition-variable round trip between two threads and an atomic hand-over
// round trip. The last lines give the figure, each floor and the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

// One sync: the item crosses to the queue's thread, runs, and the caller wakes.
double hopNanoseconds(dispatch::SerialQueue& queue, int hops) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < hops; ++i) queue.sync([] {});
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / hops;
}

// The floor of a hop: a request to another thread that sleeps on a condition variable, and the
// answer back to this one, which sleeps on one too.
class CondvarPingPong {
public:
    CondvarPingPong()
        : peer_([this] {
              for (;;) {
                  {
                      std::unique_lock lock(mutex_);
                      changed_.wait(lock, [this] { return stop_ || asked_ != answered_; });
                      if (stop_) return;
                      answered_ = asked_;
                  }
                  changed_.notify_one();
              }
          }) {}
    ~CondvarPingPong() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_one();
        peer_.join();
    }
    double roundTripNanoseconds(int trips) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < trips; ++i) {
            {
                std::lock_guard lock(mutex_);
                ++asked_;
            }
            changed_.notify_one();
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return answered_ == asked_; });
        }
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / trips;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t asked_ = 0, answered_ = 0;  // guarded by mutex_
    bool stop_ = false;
    std::thread peer_;  // last: starts once the rest is ready
};

// A second floor, for a hop that looks before it sleeps: a counter passed back and forth
// through an atomic by two threads that yield while they wait. No queue hop can beat it.
class AtomicPingPong {
public:
    AtomicPingPong()
        : peer_([this] {
              std::uint64_t seen = 0;
              for (;;) {
                  std::uint64_t now;
                  while ((now = asked_.load(std::memory_order_acquire)) == seen) std::this_thread::yield();
                  if (now == kStop) return;
                  seen = now;
                  answered_.store(now, std::memory_order_release);
              }
          }) {}
    ~AtomicPingPong() {
        asked_.store(kStop, std::memory_order_release);
        peer_.join();
    }
    double roundTripNanoseconds(int trips) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < trips; ++i) {
            const std::uint64_t ask = ++count_;
            asked_.store(ask, std::memory_order_release);
            while (answered_.load(std::memory_order_acquire) != ask) std::this_thread::yield();
        }
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / trips;
    }

private:
    static constexpr std::uint64_t kStop = ~std::uint64_t{0};
    std::uint64_t count_ = 0;
    std::atomic<std::uint64_t> asked_{0};
    std::atomic<std::uint64_t> answered_{0};
    std::thread peer_;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The hop and its floor in alternating short rounds, so that a load that comes and goes
    // on the machine weighs on both alike; each figure is the median of its rounds.
    constexpr int kRounds = 31;
    constexpr int kPerRound = 2000;
    dispatch::SerialQueue queue("bench.hop");
    CondvarPingPong sleeping;
    AtomicPingPong looking;
    std::vector<double> hops, sleepingFloors, lookingFloors, sleepingRatios, lookingRatios;
    for (int round = 0; round < kRounds; ++round) {
        hops.push_back(hopNanoseconds(queue, kPerRound));
        sleepingFloors.push_back(sleeping.roundTripNanoseconds(kPerRound));
        lookingFloors.push_back(looking.roundTripNanoseconds(kPerRound));
        sleepingRatios.push_back(hops.back() / sleepingFloors.back());
        lookingRatios.push_back(hops.back() / lookingFloors.back());
    }
    const char* format = "%-46s %7.2f us %7.2f us %6.2fx\n";
    std::printf("\n%-46s %10s %10s %7s\n", "figure (median of rounds)", "now", "floor", "ratio");
    std::printf(format, "serial-queue hop / mutex+condvar round trip", median(hops) / 1e3, median(sleepingFloors) / 1e3,
                median(sleepingRatios));
    std::printf(format, "serial-queue hop / atomic hand-over round trip", median(hops) / 1e3,
                median(lookingFloors) / 1e3, median(lookingRatios));
    return 0;
}
