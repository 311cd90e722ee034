// The scheduling globals a bundle leans on besides the timers: queueMicrotask, setImmediate and
// performance.now, run by a real script through the engine.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ScriptHarness.h"

namespace script_test {
namespace {

// The registered component does nothing when it runs, so start() leaves no lines behind and what a
// test reads afterwards comes from its own script.
const char* kApp = "AppRegistry.registerComponent('Corvela', () => () => {});";

// The first line the script writes, waiting for timers that are not due yet (take() does not).
std::string firstLine(ScriptHarness& h) {
    // A script that writes nothing fails its comparison after twenty seconds and does not hang the
    // run. The steady clock keeps a change of the system time from moving that limit.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        // take() empties the harness's buffer, so further lines of the same batch are lost. That
        // suits scripts that print once.
        Lines lines = h.take();
        if (!lines.empty()) return lines.front();
        // The limit is looked at only after an empty take, so a line that arrives late is still
        // returned.
        if (std::chrono::steady_clock::now() > giveUp) return "(nothing written)";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Each row is a script and the order its entries must have. In the fifth row, for example, the
// immediate logs 'first' and queues another; the timer of 0 ms gets in between, which gives "first
// timeout0 second".
TEST(ScriptPrelude, TasksAndMicrotasksRunInTheEcosystemsOrder) {
    // Each script records what ran into `log` and prints it once its last timer has fired.
    const struct {
        const char* name;
        const char* script;
        // The entries of `log` joined by single spaces. An immediate called with 'x' and 'y' logs
        // one entry, "immediate:xy".
        const char* order;
    } cases[] = {
        {"one of each, queued in the reverse of their order",
         R"(setTimeout(() => { log.push('timeout50'); done(); }, 50);
            setTimeout(() => log.push('timeout0'), 0);
            setImmediate((a, b) => log.push('immediate:' + a + b), 'x', 'y');
            Promise.resolve().then(() => log.push('promise'));
            queueMicrotask(() => log.push('microtask'));
            log.push('script');)",
         "script promise microtask immediate:xy timeout0 timeout50"},
        {"an immediate waits for promise work queued after it, and for what that queues",
         R"(setImmediate(() => log.push('immediate'));
            queueMicrotask(() => { log.push('microtask'); Promise.resolve().then(() => log.push('promise')); });
            setTimeout(done, 5);)",
         "microtask promise immediate"},
        {"promise work of an immediate runs before the next immediate",
         R"(setImmediate(() => { log.push('a'); queueMicrotask(() => log.push('a.micro')); });
            setImmediate(() => log.push('b'));
            setTimeout(done, 5);)",
         "a a.micro b"},
        {"queued from a microtask, an immediate still runs before a timer that is due",
         R"(setTimeout(() => log.push('timeout0'), 0);
            queueMicrotask(() => setImmediate(() => log.push('immediate')));
            setTimeout(done, 5);)",
         "immediate timeout0"},
        {"queued from an immediate, an immediate waits for the next turn, so a chain cannot starve timers",
         R"(setTimeout(() => log.push('timeout0'), 0);
            setImmediate(() => { log.push('first'); setImmediate(() => log.push('second')); });
            setTimeout(done, 5);)",
         "first timeout0 second"},
        {"a cancelled immediate never runs",
         R"(clearImmediate(setImmediate(() => log.push('cancelled')));
            setImmediate(() => log.push('kept'));
            setTimeout(done, 5);)",
         "kept"},
        {"a script's own Promise in the engine's place does not change how microtasks run",
         R"(globalThis.Promise = function () { throw new Error('not the engine\'s'); };
            queueMicrotask(() => log.push('microtask'));
            setImmediate(() => log.push('immediate'));
            log.push('script');
            setTimeout(done, 5);)",
         "script microtask immediate"},
    };
    for (const auto& c : cases) {
        // A new runtime for each row, because scripts change globals for good: the last row
        // replaces globalThis.Promise.
        ScriptHarness h;
        h.start(kApp);
        // `log` and `done` sit on globalThis so that callbacks running after the script has been
        // evaluated still find them. `done` joins the entries when it is called, not here.
        const Lines written = h.run(std::string("globalThis.log = []; globalThis.done = () => console.log(log.join(' '));\n") +
                                    c.script);
        // run() has already taken whatever was written, so a line it returned must be used as it
        // is: asking firstLine() then would wait for a second line that does not come.
        EXPECT_EQ(written.empty() ? firstLine(h) : written.front(), c.order) << c.name;
    }
}

TEST(ScriptPrelude, ErrorsOfImmediatesAndMicrotasksAreReportedAndTheRestGoesOn) {
    ScriptHarness h;
    h.start(kApp);
    // No timer is involved, so run() returns with the whole output. The two refusals come first,
    // since the loop logs them while the script itself is still running; microtasks then precede
    // the immediates queued before them.
    Lines lines = h.run(R"(
        setImmediate(() => { throw new Error('in an immediate'); });
        setImmediate(() => console.log('next immediate'));
        queueMicrotask(() => { throw new Error('in a microtask'); });
        queueMicrotask(() => console.log('next microtask'));
        for (const [name, f] of [['setImmediate', setImmediate], ['queueMicrotask', queueMicrotask]]) {
            try { f('not a function'); } catch (e) { console.log(name, 'refused with', e.name); }
        }
    )");
    // Cuts "exception: Error: in a microtask (at ...)" down to "exception: Error: in a microtask".
    // Where the marker is absent, find() gives npos and substr() keeps the whole line.
    for (auto& line : lines) line = line.substr(0, line.find(" (at "));  // the place varies with the prelude
    EXPECT_EQ(lines, (Lines{"setImmediate refused with TypeError", "queueMicrotask refused with TypeError",
                            "exception: Error: in a microtask", "next microtask",
                            "exception: Error: in an immediate", "next immediate"}));
}

TEST(ScriptPrelude, PerformanceNowCountsMonotonicMillisecondsWithFractions) {
    ScriptHarness h;
    h.start(kApp);
    // Two equal readings in a row do not count as going backwards, and one reading with a fraction
    // among the thousand is enough. console.log joins its five values with spaces into the one
    // line compared below.
    const Lines written = h.run(R"(
        const start = performance.now();
        let last = start, backwards = false, fractions = 0;
        for (let i = 0; i < 1000; ++i) {
            const now = performance.now();
            if (now < last) backwards = true;
            if (now % 1 !== 0) ++fractions;
            last = now;
        }
        // A timer never fires early, so its wait shows the unit.
        setTimeout(() => console.log(typeof start, start >= 0, backwards, fractions > 0, performance.now() - start >= 5), 5);
    )");
    // The timer may fire before run() is back, on a slow or loaded machine.
    EXPECT_EQ(written.empty() ? firstLine(h) : written.front(), "number true false true true");
}

}  // namespace
}  // namespace script_test
