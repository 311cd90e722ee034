// The JavaScript runtime as a bundle sees it: globals, value conversion, module calls on the
// module queue, promise and callback settlement from other threads, events, timers and links.
#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <thread>

#include "ScriptHarness.h"
#include "TestModule.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/SystemLog.h"
#include "platform/jsruntime/BundleFailure.h"
#include "platform/jsruntime/DependencyProvider.h"
#include "platform/jsruntime/EngineWarmup.h"
#include "platform/jsruntime/LinkingManager.h"
#include "platform/jsruntime/RCTEventEmitter.h"
#include "platform/uikit/LaunchOptions.h"

namespace script_test {
namespace {

using foundation::List;
using foundation::Record;
using jsruntime::LinkingManager;

// Maps the name that scripts use to the name of the native class. Tests that pass no provider
// still reach the module, which is then found by its class.
class TestProvider : public jsruntime::DependencyProvider {
public:
    std::map<std::string, std::string> moduleProvider() const override { return {{"TestModule", "RCTTestModule"}}; }
};

// The configuration is set before the start so that the app finds it when it first runs. Two
// components are registered, and the second would print 'wrong app' if the choice were not made by
// name.
TEST(Runtime, StartsTheRegisteredComponentWithItsPropertiesAndConfig) {
    ScriptHarness h;
    h.factory->setConfiguration({{"ENVIRONMENT", "production"}});
    h.start("console.log('bundle ran');\n" +
                app("console.log(JSON.stringify(props), Config.ENVIRONMENT, typeof NativeEventEmitter);") +
                "AppRegistry.registerComponent('Other', () => () => console.log('wrong app'));",
            Record{{"url", "corvela://x"}});
    EXPECT_EQ(h.take(), (Lines{"bundle ran", "{\"url\":\"corvela://x\"} production function"}));

    // Without initial properties the component gets an empty record, so a script can read a
    // property without checking for undefined first.
    ScriptHarness none;
    none.start(app("console.log(JSON.stringify(props));"));
    EXPECT_EQ(none.take(), (Lines{"{}"}));
}

// The launch's runtime runs in the context that the warm-up made, on the queue it made it on; a
// runtime made later makes its own.
TEST(Runtime, TheFirstRuntimeRunsInTheWarmUpsContextAndLaterOnesInTheirOwn) {
    jsruntime::EngineWarmup::begin();
    jsruntime::EngineWarmup::begin();  // the one warm-up goes on
    ScriptHarness during;
    during.start(app("console.log('during', typeof Promise.resolve);"));
    EXPECT_EQ(during.take(), (Lines{"during function"}));
    // Both take functions give null once there is nothing left to hand out, which is how the test
    // sees that the runtime above used the warm-up's queue and context.
    EXPECT_EQ(jsruntime::EngineWarmup::takeQueue(), nullptr) << "the first runtime took the warm-up's queue";
    EXPECT_EQ(jsruntime::EngineWarmup::takeContext(), nullptr) << "the first runtime took the warm-up's context";
    // Started while the first runtime still lives, and with nothing left to take, so it has to
    // make its own context.
    ScriptHarness after;
    after.start(app("console.log('after');"));
    EXPECT_EQ(after.take(), (Lines{"after"}));
    jsruntime::EngineWarmup::finish();
    jsruntime::EngineWarmup::finish();  // nothing left to wait for
}

// A launch that ends before any runtime (no bundle) lets the warm-up finish and its queue and
// context go.
TEST(Runtime, AWarmUpThatNoRuntimeTookEndsWithTheProcess) {
    jsruntime::EngineWarmup::begin();
    jsruntime::EngineWarmup::finish();
    // Nothing took them here: `finish()` alone lets go of both, so a runtime started after it
    // cannot pick up what has ended.
    EXPECT_EQ(jsruntime::EngineWarmup::takeQueue(), nullptr);
    EXPECT_EQ(jsruntime::EngineWarmup::takeContext(), nullptr);
    ScriptHarness later;
    later.start(app("console.log('later');"));
    EXPECT_EQ(later.take(), (Lines{"later"}));
}

// The engine's options are typed: one set through the setter of another type is set to zero, with
// only a warning on standard error to show for it.
TEST(Runtime, RunsTheEngineWithTheDevicesSettings) {
    ScriptHarness h;
    h.start(app("console.log('ran');"));
    EXPECT_EQ(h.take(), (Lines{"ran"}));
    // Both variables start at the opposite of what is expected, so a getter that wrote nothing
    // could not pass by chance.
    gboolean optimising = TRUE;
    gdouble youngGrowth = 0;
    // The getters return false for an option the engine does not know, so a renamed or dropped
    // option stops the test here and does not pass for a wrong value.
    ASSERT_TRUE(jsc_options_get_boolean("useDFGJIT", &optimising));
    ASSERT_TRUE(jsc_options_get_double("maxEdenSizeForRateLimitingMultiplier", &youngGrowth));
    EXPECT_FALSE(optimising);
    // A setter of the wrong type would leave zero here, so the exact 1.0 shows that the value
    // arrived as a double.
    EXPECT_EQ(youngGrowth, 1.0);
}

TEST(Runtime, WithoutABundleNothingStartsAndTheLogSaysWhy) {
    // The failure record belongs to the process and keeps its first entry, so it is emptied before
    // the test and again after it.
    jsruntime::BundleFailure::reset();
    foundation::SystemLog::Capture log;
    jsruntime::ReactNativeFactory factory(std::make_shared<FileDelegate>());
    factory.startReactNativeWithModuleName("Corvela", nullptr, std::nullopt, std::nullopt);
    // The start goes on after the call returns, so the log and the failure record are read only
    // once the factory is idle.
    factory.waitUntilIdle();
    const std::string line = "JavaScript runtime not started: no script bundle URL (main bundle: " +
                             foundation::Bundle::mainBundle()->bundlePath() + ")";
    EXPECT_TRUE(log.contains(line));
    EXPECT_EQ(jsruntime::BundleFailure::first(), line);
    jsruntime::BundleFailure::reset();
    // With no runtime there is nothing to hold modules, and the lookup answers null even for a
    // class that exists.
    EXPECT_EQ(factory.moduleForName("TestModule"), nullptr);
}

TEST(Runtime, ScriptErrorsAreLoggedNotThrown) {
    // The capture is opened before the runtime starts, so it holds every entry the script causes.
    foundation::SystemLog::Capture log;
    ScriptHarness h;
    h.start(app("console.warn('careful'); console.error('bad'); throw new Error('boom');"));
    auto lines = h.take();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "warn: careful");
    EXPECT_EQ(lines[1], "error: bad");
    // `rfind` with position 0 tests for a prefix. The place of the error follows "(at " and
    // depends on the bundle's layout, so only the text before it is compared.
    EXPECT_EQ(lines[2].rfind("exception: Error: boom (at ", 0), 0u) << lines[2];
    EXPECT_TRUE(log.contains("careful"));
    // The warning, the error and the uncaught exception make exactly one log entry each, in script
    // order, so the exception is the entry at index 2.
    ASSERT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(log.lines()[2].rfind("JavaScript error: Error: boom", 0), 0u) << log.lines()[2];
}

// The first echo covers a record with one property of each kind, the second an undefined argument.
// The module's `received` list shows the native side and the printed lines show the way back.
TEST(Runtime, ValuesCrossAsTheEcosystemConvertsThem) {
    ScriptHarness h;
    h.start(app(""));
    auto lines = h.run(R"(
        NativeModules.TestModule.echo({n: 1, f: 2.5, t: true, s: 'x', a: [1, null, 'y'], o: {k: 'v', gone: null},
                                      u: undefined, z: null, fn: () => 1})
          .then(v => console.log(JSON.stringify(v)));
        NativeModules.TestModule.echo(undefined).then(v => console.log(String(v)));
    )");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "null");

    auto module = testModule(h);
    ASSERT_NE(module, nullptr);
    // The first call's argument. Of its nine properties six remain: `n`, `f`, `t`, `s`, `a` and
    // `o`; `u`, `z` and `fn` are gone.
    const Value& v = module->received[0];
    ASSERT_TRUE(v.isRecord());
    // null, undefined and function properties are left out; numbers are doubles.
    EXPECT_EQ(v.asRecord().size(), 6u);
    EXPECT_TRUE(v.objectForKey("n")->isDouble());
    EXPECT_EQ(v.objectForKey("t"), Value(true));
    // The kind is checked besides the value, as a boolean that turned into the number 1 would come
    // back to the script as 1.
    EXPECT_TRUE(v.objectForKey("t")->isBoolean());
    // In a list null keeps its place, since dropping it would move the elements behind it. In a
    // record, such as `gone` inside `o`, it is left out.
    EXPECT_EQ(v.objectForKey("a"), Value::list({1.0, Value(), "y"}));
    EXPECT_EQ(v.objectForKey("o"), Value::record({{"k", "v"}}));
    // An undefined argument arrives as null, and the promise gives null back, not undefined.
    EXPECT_TRUE(module->received[1].isNull());
    // And back: the same shape.
    EXPECT_EQ(lines[0], R"({"a":[1,null,"y"],"f":2.5,"n":1,"o":{"k":"v"},"s":"x","t":true})");
}

// `fail(true)` rejects with an error object and `fail(false)` without one. JSON.stringify leaves
// out undefined properties, so the missing `d`, `n` and `u` in the second line show that the
// fields are absent and not empty. Both values pass `instanceof Error`.
TEST(Runtime, RejectionsGiveAnErrorWithCodeAndTheErrorObjectsFields) {
    ScriptHarness h;
    h.start(app(""));
    auto lines = h.run(R"(
        const show = e => console.log(e instanceof Error, JSON.stringify({m: e.message, c: e.code, d: e.domain,
                                                                          n: e.nativeCode, u: e.userInfo}));
        NativeModules.TestModule.fail(true).then(() => console.log('resolved'), show);
        NativeModules.TestModule.fail(false).then(() => console.log('resolved'), show);
    )");
    EXPECT_EQ(lines, (Lines{R"(true {"m":"it failed","c":"E_TEST","d":"Test.Domain","n":7,"u":{"detail":"more"}})",
                            R"(true {"m":"it failed","c":"E_TEST"})"}));
}

// The script's calls settle from different threads, so only the script's own line has a fixed
// place. The other three are counted and not compared by position, while the order in which the
// module ran its methods is compared exactly.
TEST(Runtime, ModuleCallsRunOnOneQueueInScriptOrderAndSettleOnTheJavaScriptThread) {
    ScriptHarness h;
    h.start(app(""));
    auto lines = h.run(R"(
        const m = NativeModules.TestModule;
        m.note('a');
        const p = m.later('from main');
        m.callMeBack((...args) => console.log('callback', JSON.stringify(args)));
        const q = m.echo('from queue');
        m.note('b');
        console.log('calls returned', typeof p.then, String(m.note('c')));
        p.then(v => console.log('later', v));
        q.then(v => console.log('echo', v));
    )");
    // The script's own line comes first: every call only posts to the module queue.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "calls returned function undefined");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "callback [1,\"two\"]"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "later from main"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "echo from queue"), 1);

    auto module = testModule(h);
    // All six calls appear in script order, whether they return nothing, take a callback or give a
    // promise; no kind may overtake another.
    EXPECT_EQ(module->calls, (Lines{"note a", "later", "callMeBack", "echo", "note b", "note c"}));
    for (auto id : module->threads) {
        // Every call ran on one thread, and that thread is not the one running the test.
        EXPECT_EQ(id, module->threads[0]);
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

// For i = 10 both conditions hold: 10 % 7 is 3, so `forget()` goes first and leaves a promise
// open, then 10 % 5 is 0, so `fail` must give 'E_TEST 10'. For i = 7 the echo must give 7. A
// settlement handed to the neighbouring promise would break one of these checks.
TEST(Runtime, EachPromiseGetsWhatItsOwnCallSettledEvenWhenTheCallRanBeforeThePromiseWasMade) {
    ScriptHarness h;
    h.start(app(""));
    // Each call is its task's first and crosses at once, so the module queue often settles it
    // while the JavaScript thread is still making its promise. Promises left unsettled, and
    // rejections, are mixed in, so that any mix-up between promises shows as a wrong value.
    auto lines = h.run(R"(
        const m = NativeModules.TestModule;
        const n = 600;
        const checks = [];
        for (let i = 0; i < n; i++) {
            checks.push(new Promise(done => setTimeout(() => {
                if (i % 7 === 3) m.forget().then(() => console.log('forgotten one settled'));
                const p = i % 5 === 0 ? m.fail(false).then(() => 'resolved', e => e.code + ' ' + i)
                                      : m.echo(i);
                p.then(v => done(v === (i % 5 === 0 ? 'E_TEST ' + i : i)));
            }, 0)));
        }
        Promise.all(checks).then(r => console.log(r.filter(ok => ok).length + ' of ' + r.length));
    )");
    // The comparison covers the whole output, so a single 'forgotten one settled' line would fail
    // it as well.
    EXPECT_EQ(lines, (Lines{"600 of 600"}));
}

// The sizes add up to 20000: 3 at once, then 1, 2, 1000, 7 and 5000, and 13987 in the last burst.
// All bursts draw from the one counter `n`, so the expected numbers do not depend on which timer
// fires first, and only the final burst echoes 20000.
TEST(Runtime, ManyCallsFromManyTasksRunOnceEachInScriptOrderBeforeTheRuntimeIsIdle) {
    ScriptHarness h;
    h.start(app(""));
    // Bursts from separate tasks, some while the queue still runs the previous one, each
    // followed by a promise call: the calls cross in batches of any size.
    auto lines = h.run(R"(
        const m = NativeModules.TestModule;
        let n = 0;
        const burst = (size) => {
            for (let i = 0; i < size; i++) m.count(n++);
            m.echo(n).then(v => { if (v === 20000) console.log('last echo'); });
        };
        for (const size of [1, 2, 1000, 7, 5000]) setTimeout(() => burst(size), 0);
        burst(3);
        setTimeout(() => burst(20000 - 1 - 2 - 1000 - 7 - 5000 - 3), 1);
    )");
    EXPECT_EQ(lines, (Lines{"last echo"}));
    auto module = testModule(h);
    std::lock_guard lock(module->mutex);
    std::vector<double> counted;
    // `calls` and `received` grow together, so one index names a call and its argument. The echo
    // calls between the bursts are passed over.
    for (std::size_t i = 0; i < module->calls.size(); ++i)
        if (module->calls[i] == "count") counted.push_back(module->received[i].doubleValue());
    ASSERT_EQ(counted.size(), 20000u);
    // Each number must stand at its own index, so a lost, repeated or swapped call shows at the
    // first place where it matters.
    for (std::size_t i = 0; i < counted.size(); ++i) ASSERT_EQ(counted[i], static_cast<double>(i));
    for (auto id : module->threads) EXPECT_EQ(id, module->threads[0]);
}

TEST(Runtime, CallsStillOnTheirWayWhenTheRuntimeGoesRunOnceEachAndTheRuntimeLetsGoOfTheModuleAfterThem) {
    ScriptHarness h;
    // Naming the module in the app makes the instance at start, so the test can hold it before the
    // calls go out.
    h.start(app("NativeModules.TestModule;"));
    auto module = testModule(h);
    ASSERT_NE(module, nullptr);
    // Posted without waiting: the runtime goes right after the task that makes the calls, some
    // of them still gathered on the JavaScript thread, most not yet run.
    h.factory->evaluateScript(R"(
        const m = NativeModules.TestModule;
        for (let i = 0; i < 20000; i++) m.count(i);
        m.note('last');
    )");
    // The shutdown has to let the calls already made run out before it returns, because the checks
    // follow at once with no further wait.
    h.factory->shutdown();
    std::lock_guard lock(module->mutex);
    // 20000 counts and the final note; a call dropped or run twice would change the size.
    ASSERT_EQ(module->calls.size(), 20001u);
    for (std::size_t i = 0; i < 20000; ++i) ASSERT_EQ(module->received[i], Value(static_cast<double>(i)));
    EXPECT_EQ(module->calls.back(), "note last");
    // The one owner left is this test's own `module`.
    EXPECT_EQ(module.use_count(), 1) << "the runtime still holds the module";
}

// A list is refused although its only element is a number. A missing argument counts as 0, and
// text is read as a number, so '7.5' gives 7.5. The refused call leaves no trace in `calls`, which
// holds just the two that ran.
TEST(Runtime, AnArgumentOfTheWrongKindThrowsATypeErrorAndSkipsTheCall) {
    ScriptHarness h;
    h.start(app(""));
    auto lines = h.run(R"(
        try { NativeModules.TestModule.count([7]); } catch (e) { console.log(e.name, e.message); }
        NativeModules.TestModule.count();
        NativeModules.TestModule.count('7.5');  // text answers as a number, as the platform's string does
    )");
    EXPECT_EQ(lines, (Lines{"TypeError TestModule.count(): argument 0 must be a number, not list"}));
    EXPECT_EQ(testModule(h)->calls, (Lines{"count", "count"}));
    EXPECT_EQ(testModule(h)->received[0], Value(0.0));
    EXPECT_EQ(testModule(h)->received[1], Value(7.5));
}

TEST(Runtime, TheProviderIsConsultedAtStartAndModulesAreMadeOnFirstUse) {
    // The counter covers the whole process and other tests add to it, so only differences from
    // this value mean anything.
    const int before = TestModule::instances();
    ScriptHarness h(std::make_shared<TestProvider>());
    h.start(app(""));
    EXPECT_EQ(TestModule::instances(), before + 1);  // the consultation's instance, kept only as a class
    // The instance made for the consultation is not kept for use, so the lookup gives null until a
    // script first names the module.
    EXPECT_EQ(h.factory->moduleForName("TestModule"), nullptr);

    auto lines = h.run(R"(
        const m = NativeModules.TestModule;
        console.log(m === NativeModules.TestModule, typeof m.echo, typeof m.other, typeof NativeModules.Missing);
    )");
    EXPECT_EQ(lines, (Lines{"true function undefined undefined"}));
    // The script names the module twice but gets the same object, so its use adds one instance to
    // the one from the consultation.
    EXPECT_EQ(TestModule::instances(), before + 2);
    EXPECT_NE(testModule(h), nullptr);
}

TEST(Runtime, EventsReachListenersOnlyWhileTheCountIsAboveZero) {
    ScriptHarness h;
    h.start(app(""));
    // The subscriptions are stored on `globalThis` because scripts run later remove them.
    h.run(R"(
        const emitter = new NativeEventEmitter(NativeModules.TestModule);
        globalThis.first = emitter.addListener('ping', b => console.log('first', b.n));
        globalThis.second = emitter.addListener('ping', b => console.log('second', b.n));
        emitter.addListener('other', b => console.log('other', b.n));
    )");
    auto module = testModule(h);
    // The native count covers the listeners of all event names together: two for 'ping' and one
    // for 'other'.
    EXPECT_EQ(module->listenerCount(), 3);

    module->sendEventWithName("ping", Value::record({{"n", 1}}));  // from the main thread
    EXPECT_EQ(h.take(), (Lines{"first 1", "second 1"}));

    // The count goes from 3 to 1. Had the repeated remove counted, it would be 0 and the 'other'
    // listener would be cut off.
    h.run("first.remove(); first.remove(); second.remove();");  // the second remove of `first` counts nothing
    EXPECT_EQ(module->listenerCount(), 1);
    // Taking away more than is there stops at zero. A count of -4 would swallow the next listeners
    // added.
    h.run("NativeModules.TestModule.removeListeners(5);");
    EXPECT_EQ(module->listenerCount(), 0);
    module->sendEventWithName("other", Value::record({{"n", 2}}));
    EXPECT_EQ(h.take(), Lines{});  // dropped: the count is zero, though a script listener remains
}

// One sender makes all five events, so their order is defined. The thread is joined before the
// lines are taken, which means every event has been handed over by then.
TEST(Runtime, EventsSentFromAnotherThreadArriveInOrder) {
    ScriptHarness h;
    h.start(app(""));
    h.run("new NativeEventEmitter(NativeModules.TestModule).addListener('ping', b => console.log(b.n));");
    auto module = testModule(h);
    std::thread sender([&] {
        for (int i = 0; i < 5; ++i) module->sendEventWithName("ping", Value::record({{"n", i}}));
    });
    sender.join();
    EXPECT_EQ(h.take(), (Lines{"0", "1", "2", "3", "4"}));
}

// Arguments after the delay are passed to the callback. The cancelled timer has the same zero
// delay as the first, so only `clearTimeout` keeps it silent. The 1e9 millisecond timer, more than
// eleven days away, must not hold up `run`, which returns while that timer is still pending.
TEST(Runtime, TimersRunOnTheJavaScriptThreadAfterTheCurrentScript) {
    ScriptHarness h;
    h.start(app(""));
    auto lines = h.run(R"(
        setTimeout((a, b) => console.log('timer', a, b), 0, 'x', 'y');
        const cancelled = setTimeout(() => console.log('cancelled'), 0);
        clearTimeout(cancelled);
        setTimeout(() => console.log('far future'), 1e9);
        console.log('script done');
    )");
    EXPECT_EQ(lines, (Lines{"script done", "timer x y"}));
}

TEST(Runtime, LinksReachTheScriptWhileARuntimeRuns) {
    auto url = foundation::URL::fromString("corvela://live-activity/punchout");
    auto app_ = uikit::UIApplication::sharedApplication();
    // The result tells the caller whether a runtime took the link, so it is false before the start
    // and again after the shutdown.
    EXPECT_FALSE(LinkingManager::openURL(app_, url, {}));  // nothing running

    ScriptHarness h;
    auto web = foundation::URL::fromString("https://example.test/launch");
    // The launch carries a web page in a user activity, nested in a record under the launch
    // options. It is offered as the initial URL and does not also arrive as a 'url' event.
    h.start(app("Linking.getInitialURL().then(u => console.log('initial', u));"
                "Linking.addEventListener('url', ({url}) => console.log('url', url));"),
            std::nullopt,
            Record{{uikit::UIApplicationLaunchOptionsUserActivityDictionaryKey,
                    Value::record({{uikit::UIApplicationLaunchOptionsUserActivityTypeKey, "NSUserActivityTypeBrowsingWeb"},
                                   {"UIApplicationLaunchOptionsUserActivityKey",
                                    Value(std::make_shared<foundation::UserActivity>(
                                        foundation::UserActivity::kBrowsingWeb, web))}})}});
    EXPECT_EQ(h.take(), (Lines{"initial https://example.test/launch"}));

    EXPECT_TRUE(LinkingManager::openURL(app_, url, {}));
    auto browsing = std::make_shared<foundation::UserActivity>(foundation::UserActivity::kBrowsingWeb, web);
    EXPECT_TRUE(LinkingManager::continueUserActivity(app_, browsing, nullptr));
    auto other = std::make_shared<foundation::UserActivity>("app.corvela.other", web);
    // The type of the activity decides: this one holds a valid page but is not of the browsing
    // kind. The next has the right kind but no page. Both are turned down.
    EXPECT_FALSE(LinkingManager::continueUserActivity(app_, other, nullptr));
    auto noPage = std::make_shared<foundation::UserActivity>(foundation::UserActivity::kBrowsingWeb, nullptr);
    EXPECT_FALSE(LinkingManager::continueUserActivity(app_, noPage, nullptr));
    // Only the two accepted links reach the listener, in the order in which they were handed in.
    EXPECT_EQ(h.take(), (Lines{"url corvela://live-activity/punchout", "url https://example.test/launch"}));

    h.factory->shutdown();
    EXPECT_FALSE(LinkingManager::openURL(app_, url, {}));
}

// Both kinds of link are present at launch, and the script sees only the one under the URL key.
// With neither, the promise still resolves, with null, so a script waiting for it is not left
// hanging.
TEST(Runtime, TheLaunchURLWinsOverTheUserActivity) {
    ScriptHarness h;
    h.start(app("Linking.getInitialURL().then(u => console.log('initial', u));"), std::nullopt,
            Record{{uikit::UIApplicationLaunchOptionsURLKey, Value(foundation::URL::fromString("corvela://a"))},
                   {uikit::UIApplicationLaunchOptionsUserActivityDictionaryKey,
                    Value::record({{"activity", Value(std::make_shared<foundation::UserActivity>(
                                                    foundation::UserActivity::kBrowsingWeb,
                                                    foundation::URL::fromString("https://example.test/b")))}})}});
    EXPECT_EQ(h.take(), (Lines{"initial corvela://a"}));

    ScriptHarness none;
    none.start(app("Linking.getInitialURL().then(u => console.log('initial', u));"));
    EXPECT_EQ(none.take(), (Lines{"initial null"}));
}

}  // namespace
}  // namespace script_test
