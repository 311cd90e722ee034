// jsruntime_bench [SCALE]: the bridge's costs beside the bare engine's, measured in one run.
//   void call      a void module method called from script, per call, vs the engine calling a
//                  native no-op function
//   promise        `await` of a promise method resolved on the module queue, per round trip, vs
//                  a native function returning an engine promise resolved at once
//   events         a burst of region-shaped events sent from a native thread to the script's
//                  listener, per second, vs the engine building the same object through the C
//                  API and calling the listener; and the latency of single events (p50, p99)
//   launch         start to the bundle's first line, vs a bare context running one line
// The scripts' console output is discarded; the table goes to standard output.
#include <JavaScriptCore/JavaScript.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/jsruntime/DependencyProvider.h"
#include "platform/jsruntime/EngineOptions.h"
#include "tests/jsruntime/ScriptHarness.h"
#include "tests/jsruntime/TestModule.h"

namespace {

using Clock = std::chrono::steady_clock;
using foundation::Record;
using foundation::Value;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Stays on plain stdout until main points it at a duplicate of the original descriptor, just
// before descriptor 1 is sent to /dev/null.
FILE* report = stdout;

// The ratio is turned so that above 1 means the runtime is worse than the bare engine, for costs
// and rates alike. A cost of 2 us over a floor of 0.5 us gives 4.00x, and a rate of 50,000 ev/s
// under a floor of 200,000 also gives 4.00x.
void row(const char* figure, double value, double floor, const char* unit, bool higherIsBetter = false) {
    const double ratio = higherIsBetter ? floor / value : value / floor;
    std::fprintf(report, "%-34s %12.3f %-5s floor %12.3f %-5s ratio %6.2fx\n", figure, value, unit, floor, unit, ratio);
    std::fflush(report);
}

// Has the same keys and values as makeEvent, so both sides carry the same load; n changes the
// timestamp and backgroundTaskId alone. The latitude must stay non-zero: the listener counts an
// event only if its latitude is truthy, and the burst ends on an exact count.
Value regionEvent(int n) {
    return Value(Record{{"identifier", "home"},
                        {"action", "enter"},
                        {"location", Value(Record{{"latitude", 48.1},
                                                  {"longitude", 11.5},
                                                  {"altitude", std::int64_t{0}},
                                                  {"accuracy", std::int64_t{-1}},
                                                  {"bearing", std::int64_t{-1}},
                                                  {"speed", std::int64_t{-1}},
                                                  {"age", std::int64_t{0}}})},
                        {"timestamp", std::int64_t{1700000000000} + n},
                        {"backgroundTaskId", std::int64_t{n}}});
}

// ---- floors: the bare engine ----

JSValueRef noop(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
    return JSValueMakeUndefined(ctx);
}

// The promise is already resolved with null when it is returned, so awaiting it costs the engine's
// own job turn and no thread crossing.
JSValueRef resolvedPromise(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
    JSObjectRef resolve, reject;
    JSObjectRef promise = JSObjectMakeDeferredPromise(ctx, &resolve, &reject, nullptr);
    JSValueRef value = JSValueMakeNull(ctx);
    JSObjectCallAsFunction(ctx, resolve, nullptr, 1, &value, nullptr);
    return promise;
}

// The caller owns the returned context and must release it. configureEngine comes before the
// context is created, and its cost therefore falls inside launchFloor's figure.
JSGlobalContextRef bareContext() {
    jsruntime::configureEngine();
    JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
    JSObjectRef global = JSContextGetGlobalObject(ctx);
    const std::pair<const char*, JSObjectCallAsFunctionCallback> functions[] = {{"noop", noop},
                                                                                 {"resolved", resolvedPromise}};
    for (auto [name, fn] : functions) {
        JSStringRef n = JSStringCreateWithUTF8CString(name);
        JSObjectSetProperty(ctx, global, n, JSObjectMakeFunctionWithCallback(ctx, n, fn), 0, nullptr);
        JSStringRelease(n);
    }
    return ctx;
}

// Making the source string is left out of the time; parsing and running are in it. JavaScriptCore
// drains its pending promise jobs before the outermost API call returns, so an async loop over
// resolved() is timed to its end. A thrown exception is reported on stderr and the time is
// returned all the same.
double evaluateTimed(JSGlobalContextRef ctx, const std::string& script) {
    JSStringRef source = JSStringCreateWithUTF8CString(script.c_str());
    const auto start = Clock::now();
    JSValueRef exception = nullptr;
    JSEvaluateScript(ctx, source, nullptr, nullptr, 1, &exception);
    const double seconds = secondsSince(start);
    JSStringRelease(source);
    if (exception) std::fprintf(stderr, "floor script threw\n");
    return seconds;
}

// Relies on the order of names: 0 to 4 are the event's own keys, 5 to 11 the keys of location. The
// caller makes the keys once and keeps ownership, while the two string values are made anew for
// each event.
JSObjectRef makeEvent(JSContextRef ctx, const std::vector<JSStringRef>& names, int n) {
    JSObjectRef location = JSObjectMake(ctx, nullptr, nullptr);
    const double place[] = {48.1, 11.5, 0, -1, -1, -1, 0};
    // Pairs place[i] with names[5 + i]: i = 0 sets latitude to 48.1, i = 6 sets age to 0.
    for (int i = 0; i < 7; ++i) JSObjectSetProperty(ctx, location, names[5 + i], JSValueMakeNumber(ctx, place[i]), 0, nullptr);
    JSObjectRef event = JSObjectMake(ctx, nullptr, nullptr);
    JSStringRef home = JSStringCreateWithUTF8CString("home"), enter = JSStringCreateWithUTF8CString("enter");
    JSObjectSetProperty(ctx, event, names[0], JSValueMakeString(ctx, home), 0, nullptr);
    JSObjectSetProperty(ctx, event, names[1], JSValueMakeString(ctx, enter), 0, nullptr);
    JSObjectSetProperty(ctx, event, names[2], location, 0, nullptr);
    JSObjectSetProperty(ctx, event, names[3], JSValueMakeNumber(ctx, 1700000000000.0 + n), 0, nullptr);
    JSObjectSetProperty(ctx, event, names[4], JSValueMakeNumber(ctx, n), 0, nullptr);
    JSStringRelease(home);
    JSStringRelease(enter);
    return event;
}

// Builds each event and calls the listener on the one calling thread, in a context of its own, and
// returns events per second.
double eventFloorRate(int count) {
    JSGlobalContextRef ctx = bareContext();
    evaluateTimed(ctx, "var received = 0; var listener = (e) => { if (e.location.latitude) received++; };");
    std::vector<JSStringRef> names;
    // This order is what makeEvent indexes by; a key moved here must move there too.
    for (const char* n : {"identifier", "action", "location", "timestamp", "backgroundTaskId", "latitude", "longitude",
                          "altitude", "accuracy", "bearing", "speed", "age"})
        names.push_back(JSStringCreateWithUTF8CString(n));
    JSStringRef listenerName = JSStringCreateWithUTF8CString("listener");
    JSObjectRef listener =
        JSValueToObject(ctx, JSObjectGetProperty(ctx, JSContextGetGlobalObject(ctx), listenerName, nullptr), nullptr);
    // The clock starts once the keys exist and the listener has been looked up, so only building
    // and calling are counted.
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        JSValueRef event = makeEvent(ctx, names, i);
        JSObjectCallAsFunction(ctx, listener, nullptr, 1, &event, nullptr);
    }
    const double seconds = secondsSince(start);
    for (JSStringRef n : names) JSStringRelease(n);
    JSStringRelease(listenerName);
    JSGlobalContextRelease(ctx);
    return count / seconds;
}

// Covers engine configuration, context creation and one short script. The release comes after the
// clock is read, and evaluateTimed's own figure is dropped as it leaves out the context.
double launchFloor() {
    const auto start = Clock::now();
    JSGlobalContextRef ctx = bareContext();
    evaluateTimed(ctx, "noop('first line');");
    const double seconds = secondsSince(start);
    JSGlobalContextRelease(ctx);
    return seconds;
}

// ---- the runtime ----

class TestProvider : public jsruntime::DependencyProvider {
public:
    // The key is the name the scripts use under NativeModules and the one Bench::module() asks
    // for.
    std::map<std::string, std::string> moduleProvider() const override { return {{"TestModule", "RCTTestModule"}}; }
};

// A runtime whose console lines are stamped as they arrive.
class Bench {
public:
    Bench() : delegate_(std::make_shared<script_test::FileDelegate>()) {
        delegate_->setDependencyProvider(std::make_shared<TestProvider>());
        factory_ = std::make_unique<jsruntime::ReactNativeFactory>(delegate_);
        // The stamp is taken on arrival and under the lock, so lines_ stays in time order and a
        // slow waiter does not lengthen a measurement.
        factory_->setConsoleObserver([this](const std::string&, const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back({Clock::now(), line});
            arrived_.notify_all();
        });
    }
    // The shutdown must come first: lines_, arrived_ and mutex_ are declared after factory_, so
    // they are destroyed before it, and the console observer uses them.
    ~Bench() {
        factory_->shutdown();
        std::remove(delegate_->path.c_str());
    }

    // The process id in the path keeps the launch child's bundle apart from the parent's. The
    // instant returned is taken after the file is written, so the write does not count towards the
    // launch.
    Clock::time_point start(const std::string& bundle) {
        delegate_->path = "/tmp/corvela-bench-" + std::to_string(::getpid()) + ".js";
        foundation::writeFileAtomically(delegate_->path, bundle);
        const auto at = Clock::now();
        factory_->startReactNativeWithModuleName("Corvela", nullptr, std::nullopt, std::nullopt);
        return at;
    }
    void run(const std::string& script) { factory_->evaluateScript(script); }
    // The first line from the `index`th on that starts with `prefix`, with its arrival time.
    std::pair<Clock::time_point, std::string> waitFor(const std::string& prefix) {
        std::unique_lock lock(mutex_);
        for (;;) {
            // seen_ moves past every line examined, matching or not. A line is returned at most
            // once, and one skipped while looking for another prefix cannot be found later, so
            // waits must follow the order of printing.
            for (; seen_ < lines_.size(); ++seen_)
                if (lines_[seen_].second.rfind(prefix, 0) == 0) return lines_[seen_++];
            // The lock is held from the scan to the wait, so no line slips in between unseen, and
            // a spurious wake merely scans again. There is no time limit.
            arrived_.wait(lock);
        }
    }
    std::shared_ptr<script_test::TestModule> module() {
        return std::dynamic_pointer_cast<script_test::TestModule>(factory_->moduleForName("TestModule"));
    }
    void idle() { factory_->waitUntilIdle(); }

private:
    std::shared_ptr<script_test::FileDelegate> delegate_;
    std::unique_ptr<jsruntime::ReactNativeFactory> factory_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::pair<Clock::time_point, std::string>> lines_;
    std::size_t seen_ = 0;
};

// Reads the figure behind the first space: "void 250.5" gives 250.5. Text that is not a number
// gives 0.
double numberAfter(const std::string& line) { return std::atof(line.substr(line.find(' ') + 1).c_str()); }

// performance.now() where the runtime has it, else Date.now().
const char* kClock = "globalThis.now = typeof performance === 'object' ? () => performance.now() : () => Date.now();\n";

// Runs `measure` in a child process and returns what it measured.
template <typename F>
double inChild(F measure) {
    // The pipe carries one double as raw bytes, which works because both ends are the same
    // program. A pipe that cannot be made gives 0.
    int fds[2];
    if (pipe(fds) != 0) return 0;
    const pid_t child = fork();
    if (child == 0) {
        const double value = measure();
        (void)!write(fds[1], &value, sizeof value);
        // _exit skips exit handlers and stdio flushing, so nothing buffered in the parent before
        // the fork is written a second time.
        _exit(0);
    }
    double value = 0;
    (void)!read(fds[0], &value, sizeof value);
    waitpid(child, nullptr, 0);
    close(fds[0]);
    close(fds[1]);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    // The scale multiplies every count: 0.1 gives 100,000 calls, 2,000 awaits, a burst of 2,000
    // and 100 single events.
    const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
    const int calls = static_cast<int>(1'000'000 * scale), awaits = static_cast<int>(20'000 * scale),
              burst = static_cast<int>(20'000 * scale), singles = static_cast<int>(1'000 * scale);
    // Console lines go nowhere; the table keeps the original standard output.
    report = fdopen(dup(STDOUT_FILENO), "w");
    const int devnull = open("/dev/null", O_WRONLY);
    // Must follow the dup above, or the table would vanish as well. The children forked below
    // inherit the redirection.
    dup2(devnull, STDOUT_FILENO);

    // Launch: each in a new process, so that neither finds the engine warm.
    const double launchBare = inChild([] { return launchFloor(); });
    const double launch = inChild([] {
        Bench b;
        const auto launched = b.start(kClock + script_test::app("") + "console.log('first line');\n");
        // The difference is computed before b is destroyed, so shutting down is not part of the
        // launch time.
        return std::chrono::duration<double>(b.waitFor("first line").first - launched).count();
    });
    // Created only after both forks, since a fork copies just the calling thread and would leave
    // the child without the runtime's others.
    Bench bench;
    bench.start(kClock + script_test::app(""));
    bench.idle();

    // Void calls.
    JSGlobalContextRef bare = bareContext();
    const double voidFloor = evaluateTimed(bare, "for (let i = 0; i < " + std::to_string(calls) + "; i++) noop();") / calls;
    // The script times its own loop with the now() that kClock put in the bundle. The braces keep
    // m and t0 out of the global scope.
    bench.run(std::string("") + "{ const m = NativeModules.TestModule; const t0 = now();"
              "for (let i = 0; i < " + std::to_string(calls) + "; i++) m.keep();"
              "console.log('void ' + (now() - t0)); }");
    // Milliseconds to seconds, then per call: 250 ms over 1,000,000 calls is 2.5e-7 s, shown as
    // 0.25 us.
    const double voidCall = numberAfter(bench.waitFor("void ").second) / 1000 / calls;
    bench.idle();

    // Promise round trips.
    const double promiseFloor =
        evaluateTimed(bare, "(async () => { for (let i = 0; i < " + std::to_string(awaits) + "; i++) await resolved(); })();") /
        awaits;
    JSGlobalContextRelease(bare);
    // Each echo() starts only after the one before has resolved, so the elapsed time divided by
    // the count is one full round trip.
    bench.run(std::string("") + "(async () => { const m = NativeModules.TestModule; const t0 = now();"
              "for (let i = 0; i < " + std::to_string(awaits) + "; i++) await m.echo();"
              "console.log('promise ' + (now() - t0)); })();");
    const double promise = numberAfter(bench.waitFor("promise ").second) / 1000 / awaits;
    bench.idle();

    // Events: a burst, then single events one at a time.
    const double eventFloor = eventFloorRate(burst);
    // Stays silent during the burst until the count reaches its exact size, so logging does not
    // weigh on the rate. Once single is true, each event prints a line.
    bench.run("globalThis.received = 0; globalThis.single = false;"
              "new NativeEventEmitter(NativeModules.TestModule).addListener('ping', (e) => {"
              "  if (e.location.latitude) received++;"
              "  if (single) console.log('got');"
              "  else if (received === " + std::to_string(burst) + ") console.log('burst done');"
              "});");
    bench.idle();
    auto module = bench.module();
    std::vector<Value> events;
    // Built before the clock starts, so making the Values is not part of the runtime's rate.
    for (int i = 0; i < burst; ++i) events.push_back(regionEvent(i));
    const auto burstStart = Clock::now();
    std::thread sender([&] {
        for (const auto& e : events) module->sendEventWithName("ping", e);
    });
    const double eventRate = burst / std::chrono::duration<double>(bench.waitFor("burst done").first - burstStart).count();
    sender.join();
    // Has to take effect before the first single event: received has already reached the burst
    // size, so an event handled with the flag unset would print nothing and its wait would not
    // end.
    bench.run("single = true;");
    bench.idle();
    std::vector<double> latencies;
    // One event is in flight at a time, as the next is sent only after "got" has arrived. Each
    // latency therefore includes the console line's way back.
    for (int i = 0; i < singles; ++i) {
        const auto sent = Clock::now();
        module->sendEventWithName("ping", events[i % events.size()]);
        latencies.push_back(std::chrono::duration<double, std::milli>(bench.waitFor("got").first - sent).count());
    }
    // The percentiles are read by position: of 1,000 sorted latencies, p50 is at index 500 and p99
    // at index 990.
    std::sort(latencies.begin(), latencies.end());

    std::fprintf(report, "jsruntime bench (scale %.2f)\n", scale);
    row("void call", voidCall * 1e6, voidFloor * 1e6, "us");
    row("promise round trip", promise * 1e6, promiseFloor * 1e6, "us");
    row("events into the listener, burst", eventRate, eventFloor, "ev/s", true);
    std::fprintf(report, "%-34s p50 %.3f ms, p99 %.3f ms (goal p99 <= 1 ms)\n", "single event latency",
                 latencies[latencies.size() / 2], latencies[latencies.size() * 99 / 100]);
    row("launch to the first script line", launch * 1e3, launchBare * 1e3, "ms");
    return 0;
}
