// NativeWidget driven as the script drives it: through NativeModules.NativeWidget in a running
// runtime, with a recording facade on a fresh geofence manager and a recording LiveTimer.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "BridgeFixture.h"

namespace bridge_test {
namespace {

// Compared character by character, including the typographic apostrophe.
const char* kGenericDenied = "The operation couldn’t be completed. (Corvela.GeofenceError error 0.)";

// Sends arguments that the module must turn down by itself, then checks that neither the facade,
// the manager nor the stored defaults saw any of them.
TEST_F(BridgeTest, RejectionsCarryTheirCodesAndMessagesAndChangeNothing) {
    auto lines = run(R"(
        const ok = id => ({identifier: id, latitude: 48, longitude: 11, radius: 100});
        report('no radius', W.addGeofence({identifier: 'a', latitude: 48, longitude: 11}));
        report('no argument', W.addGeofence());
        report('not an object', W.addGeofence('a'));
        report('empty', W.addGeofences([]));
        report('absent', W.addGeofences());
        report('third lacks radius', W.addGeofences([ok('a'), ok('b'), {identifier: 'c', latitude: 1, longitude: 2}]));
        report('first lacks identifier', W.addGeofences([{latitude: 1, longitude: 2, radius: 3}]));
        report('a number', W.addGeofences([ok('a'), 5]));
        report('date', W.isAutoDateTimeEnabled());
        report('date again', W.isAutoDateTimeEnabled());
        report('text for a list', W.addGeofences('a'));
        report('empty record for a list', W.addGeofences({}));
        report('record for a list', W.addGeofences({office: ok('office')}));
    )");
    const std::string invalid = R"("code":"INVALID_PARAMS","message":)";
    // The message shows how far a wrong kind got. Text fails at once when asked for its count. An
    // empty record answers with 0 and so passes for an empty list. A record with one entry gets
    // past the count and fails when its first item is asked for.
    EXPECT_EQ(lines, (Lines{
        "no radius rejected {" + invalid + R"("Missing required geofence parameters"})",
        "no argument rejected {" + invalid + R"("Missing required geofence parameters"})",
        R"(not an object rejected {"code":"GEOFENCE_ERROR","message":"-[text objectForKey:]: unrecognized selector sent to instance"})",
        "empty rejected {" + invalid + R"("Geofences array cannot be empty"})",
        "absent rejected {" + invalid + R"("Geofences array cannot be empty"})",
        "third lacks radius rejected {" + invalid + R"("Missing required geofence parameters for geofence at index 2"})",
        "first lacks identifier rejected {" + invalid + R"("Missing required geofence parameters for geofence at index 0"})",
        R"(a number rejected {"code":"GEOFENCE_ERROR","message":"-[double objectForKey:]: unrecognized selector sent to instance"})",
        R"(date rejected {"code":"UNSUPPORTED","message":"UNSUPPORTED","domain":"Corvela","nativeCode":100})",
        R"(date again rejected {"code":"UNSUPPORTED","message":"UNSUPPORTED","domain":"Corvela","nativeCode":100})",
        R"(text for a list rejected {"code":"GEOFENCE_ERROR","message":"-[text count]: unrecognized selector sent to instance"})",
        "empty record for a list rejected {" + invalid + R"("Geofences array cannot be empty"})",
        R"(record for a list rejected {"code":"GEOFENCE_ERROR","message":"-[record objectAtIndex:]: unrecognized selector sent to instance"})",
    })) << ::testing::PrintToString(lines);
    // In 'third lacks radius' the entries at index 0 and 1 are valid, yet nothing was handed over:
    // the whole list is checked before the facade is called.
    EXPECT_TRUE(facade->lists.empty());
    EXPECT_TRUE(facade->singles.empty());
    // Lets queued work finish first, so that a geofence added late would still be noticed by the
    // checks below.
    settle();
    EXPECT_TRUE(manager->getGeofences().empty());
    EXPECT_FALSE(foundation::UserDefaults::standardUserDefaults()->objectForKey(LocationManager::savedGeofencesKey));
}

TEST_F(BridgeTest, AddGeofencesHandsTheFacadeTheSixKeysWithFlagsDefaultingToTrue) {
    // The entries differ in their flags and keys. 'home' has no flags, and 'work' has a null one,
    // which counts as missing. 'park' has exactly the six keys. 'shop' also has six, but with
    // 'extra' in place of notifyOnExit, so counting keys would not be enough to tell that it needs
    // rebuilding.
    auto lines = run(R"(
        report('add', W.addGeofences([
            {identifier: 'home', latitude: 48.1, longitude: 11.5, radius: 100, extra: 'dropped'},
            {identifier: 'work', latitude: '48.2', longitude: 11.6, radius: 50, notifyOnExit: false, notifyOnEntry: null},
            {identifier: 'park', latitude: 1, longitude: 2, radius: 3, notifyOnEntry: false, notifyOnExit: 0},
            {identifier: 'shop', latitude: 1, longitude: 2, radius: 3, notifyOnEntry: 0, extra: 'dropped'}]));
    )");
    EXPECT_EQ(lines, (Lines{"add resolved true"}));
    ASSERT_EQ(facade->lists.size(), 1u);
    EXPECT_EQ(facade->lists[0],
              (List{Value::record({{"identifier", "home"}, {"latitude", 48.1}, {"longitude", 11.5}, {"radius", 100.0},
                                   {"notifyOnEntry", true}, {"notifyOnExit", true}}),
                    // Values pass unconverted: the text latitude stays text for the manager to judge.
                    Value::record({{"identifier", "work"}, {"latitude", "48.2"}, {"longitude", 11.6}, {"radius", 50.0},
                                   {"notifyOnEntry", true}, {"notifyOnExit", false}}),
                    // Already the six keys, whatever the flags' kinds; six keys but another set.
                    Value::record({{"identifier", "park"}, {"latitude", 1.0}, {"longitude", 2.0}, {"radius", 3.0},
                                   {"notifyOnEntry", false}, {"notifyOnExit", 0.0}}),
                    Value::record({{"identifier", "shop"}, {"latitude", 1.0}, {"longitude", 2.0}, {"radius", 3.0},
                                   {"notifyOnEntry", 0.0}, {"notifyOnExit", true}})}));
    for (const Value& entry : facade->lists[0]) EXPECT_EQ(entry.asRecord().size(), 6u) << entry.description();
    // Checks the kind as well as the value: the flag that was filled in is a boolean, not the
    // number 1.
    EXPECT_TRUE(facade->lists[0][0].objectForKey("notifyOnEntry")->isBoolean());
    settle();
    // 'work' is missing because the manager did not take its text latitude. The promise still
    // resolved with true, so a resolved call does not prove that every entry was kept.
    EXPECT_EQ(manager->getGeofences(), (std::vector<std::string>{"home", "park", "shop"}));
}

// The single call reads its record differently from the list call: it converts values, so '48.5'
// becomes 48.5 and the flag 1 becomes true, and a flag left out turns into false instead of true.
TEST_F(BridgeTest, AddGeofenceReadsNumbersAndFlagsFromTheRecord) {
    auto lines = run(R"(
        report('one', W.addGeofence({identifier: 'home', latitude: '48.5', longitude: 11, radius: 80, notifyOnExit: 1}));
    )");
    EXPECT_EQ(lines, (Lines{"one resolved true"}));
    ASSERT_EQ(facade->singles.size(), 1u);
    // A missing flag reads as false here; the text latitude is read for its number.
    EXPECT_EQ(facade->singles[0], Value::record({{"identifier", "home"}, {"latitude", 48.5}, {"longitude", 11.0},
                                                 {"radius", 80.0}, {"notifyOnEntry", false}, {"notifyOnExit", true}}));
}

// The number 5 and the text '5' end up as the same identifier, and true becomes "1". The five
// calls therefore leave four geofences: 5, -2.5, 1 and text.
TEST_F(BridgeTest, AnIdentifierThatIsNotTextReachesTheFacadeAsItsDescription) {
    const struct {
        const char* script;
        const char* identifier;
    } cases[] = {{"5", "5"}, {"-2.5", "-2.5"}, {"true", "1"}, {"'5'", "5"}, {"'text'", "text"}};
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        EXPECT_EQ(run(std::string("report('add', W.addGeofence({identifier: ") + c.script +
                      ", latitude: 1, longitude: 2, radius: 3}));"),
                  Lines{"add resolved true"})
            << c.script;
        ASSERT_FALSE(facade->singles.empty());
        EXPECT_EQ(facade->singles.back().objectForKey("identifier"), Value(c.identifier)) << c.script;
        // Adds each description once, since a repeated identifier does not add a second geofence.
        if (std::find(expected.begin(), expected.end(), c.identifier) == expected.end()) expected.push_back(c.identifier);
    }
    settle();
    // Each distinct identifier is a region of its own; none overwrote another.
    auto geofences = manager->getGeofences();
    // Both sides are sorted, so the order in which the manager lists its geofences plays no part.
    std::sort(geofences.begin(), geofences.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(geofences, expected);
}

// Passes five surplus values to each call. Among them are a record with its own identifier and a
// function that would log a line if it were called, so a surplus value taken for a real argument
// would show in the output.
TEST_F(BridgeTest, ArgumentsBeyondAMethodsOwnAreIgnored) {
    auto lines = run(R"(
        const extra = ['extra', 7, {identifier: 'x'}, [1], () => console.log('an extra function was called')];
        const one = {identifier: 'one', latitude: 1, longitude: 2, radius: 3};
        report('addGeofence', W.addGeofence(one, ...extra));
        report('addGeofences', W.addGeofences([{...one, identifier: 'two'}], ...extra));
        report('removeGeofence', W.removeGeofence('one', ...extra));
        report('getGeofences', W.getGeofences(...extra));
        report('isAutoDateTimeEnabled', W.isAutoDateTimeEnabled(...extra));
        W.updateWidget(1000, 2000, 3000, 'block', [], false, ...extra);
        W.setTimeout(0, (...args) => console.log('timeout', args.length), ...extra);
        console.log('void', String(W.signIn(...extra)), String(W.stopWidget(...extra)));
    )");
    // The timeout callback may come after run has returned, so the remaining lines are collected
    // after settling and appended.
    settle();
    for (auto& line : harness->take()) lines.push_back(line);
    // The 'void' line is printed while the script itself still runs, whereas promise handlers wait
    // until it has finished. The calls take effect in script order: 'one' is added and removed
    // again before the list is read, which leaves 'two'.
    EXPECT_EQ(lines, (Lines{
        "void undefined undefined",
        "addGeofence resolved true",
        "addGeofences resolved true",
        "removeGeofence resolved true",
        R"(getGeofences resolved ["two"])",
        R"(isAutoDateTimeEnabled rejected {"code":"UNSUPPORTED","message":"UNSUPPORTED","domain":"Corvela","nativeCode":100})",
        "timeout 0",
    })) << ::testing::PrintToString(lines);
    EXPECT_EQ(liveTimer->updates, (std::vector<std::vector<double>>{{1000, 2000, 3000}}));
    EXPECT_EQ(liveTimer->stops, 1);
    ASSERT_EQ(facade->singles.size(), 1u);
    EXPECT_EQ(facade->singles[0].objectForKey("identifier"), Value("one"));
}

// With access denied both ways of adding reject with the facade's error, including its domain and
// native code, whereas initLocation resolves with false and does not reject.
TEST_F(BridgeTest, DeniedAccessRejectsWithTheFacadesErrorObject) {
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::denied);
    // Gives the manager the chance to take in the changed status before the script makes its
    // calls.
    settle();
    auto lines = run(R"(
        const one = {identifier: 'a', latitude: 1, longitude: 2, radius: 3};
        report('one', W.addGeofence(one));
        report('list', W.addGeofences([one]));
        report('init', W.initLocation());
    )");
    const std::string rejected = std::string(R"( rejected {"code":"GEOFENCE_ERROR","message":")") + kGenericDenied +
                                 R"(","domain":"Corvela.GeofenceError","nativeCode":0})";
    EXPECT_EQ(lines, (Lines{"one" + rejected, "list" + rejected, "init resolved false"}));
    settle();
    EXPECT_TRUE(manager->getGeofences().empty());

    // The same manager recovers once access is granted, and access while in use is enough for
    // initLocation to resolve with true.
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedWhenInUse);
    settle();
    EXPECT_EQ(run("report('init', W.initLocation());"), (Lines{"init resolved true"}));
}

// Removing an identifier that was never added and ending task 0 both resolve with true, so a
// script cannot tell from the result whether there was anything to remove or end.
TEST_F(BridgeTest, TheRemainingPromisesResolveAsTheyShould) {
    auto lines = run(R"(
        report('none yet', W.getGeofences());
        report('remove unknown', W.removeGeofence('nothing'));
        report('end task 0', W.endGeofenceBackgroundTask(0));
        // Kinds that the platform's objects answer for pass as such: a number as its text, text as a number.
        report('remove 5', W.removeGeofence(5));
        report("end task '0'", W.endGeofenceBackgroundTask('0'));
        report('add', W.addGeofences([{identifier: 'b', latitude: 1, longitude: 2, radius: 3}]));
        report('list', W.getGeofences());
        report('remove all', W.removeAllGeofences());
        for (const m of ['checkToMigrate', 'clearAllPrefs', 'getTimer', 'getInitialWidgetAction']) report(m, W[m]());
    )");
    EXPECT_EQ(lines, (Lines{"none yet resolved []", "remove unknown resolved true", "end task 0 resolved true",
                            "remove 5 resolved true", "end task '0' resolved true", "add resolved true", R"(list resolved ["b"])", "remove all resolved true",
                            "checkToMigrate resolved null", "clearAllPrefs resolved null", "getTimer resolved null",
                            "getInitialWidgetAction resolved null"}));
}

// The first two calls agree in their first three values and both reach the timer, so repeated
// updates are not merged. The third passes wrong kinds for the last three arguments without
// disturbing the call.
TEST_F(BridgeTest, UpdateWidgetPassesOnlyTheFirstThreeValuesInOrder) {
    run(R"(
        W.updateWidget(1000, 0, 5, 'block', [1, 2], true);
        W.updateWidget(1000, 0, 5, 'other', [], false);
        W.updateWidget(2000, 2500, 7, 12, 'not a list', 'yes');
        W.stopWidget();
    )");
    EXPECT_EQ(liveTimer->updates,
              (std::vector<std::vector<double>>{{1000, 0, 5}, {1000, 0, 5}, {2000, 2500, 7}}));
    EXPECT_EQ(liveTimer->stops, 1);
}

TEST_F(BridgeTest, SetTimeoutCallsBackOnceOnTheMainQueueAfterTheCallReturns) {
    auto lines = run(R"(
        for (const d of [0, -5, NaN]) W.setTimeout(d, (...args) => console.log('fired', d, args.length));
        W.setTimeout(Infinity, () => console.log('never'));
        console.log('returned', String(W.setTimeout(0, () => {})));
    )");
    // Every callback runs after its call returned, once, with no arguments. 0 and NaN both take
    // the moment of their call as deadline, so they keep call order; where the already-passed
    // deadline of -5 lands among them depends on how far apart the calls ran.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "returned undefined");
    // Gives the position of a line, or 4, the size of the list, when it is absent. A position
    // below 4 therefore means that the line was printed.
    const auto at = [&](const char* line) { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(at("fired 0 0"), at("fired NaN 0"));
    EXPECT_LT(at("fired -5 0"), 4);
    EXPECT_LT(at("fired NaN 0"), 4);
    settle();
    // Settling once more brings no second firing, and the callback with the infinite delay has not
    // run either.
    EXPECT_EQ(harness->take(), Lines{});
}

TEST_F(BridgeTest, APositiveSetTimeoutDelayIsWaitedFor) {
    Lines lines = run(R"(
        const start = performance.now();
        W.setTimeout(200, () => console.log('200 ms later', performance.now() - start >= 200));
        W.setTimeout(0, () => console.log('at once'));
    )");
    // An upper limit only: a callback that never comes makes the comparison below fail after 20
    // seconds instead of hanging the test.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (lines.size() < 2 && std::chrono::steady_clock::now() < giveUp) {
        // The callbacks run on the main queue, so it has to be drained repeatedly; sleeping alone
        // would let the 200 ms pass without anything being called.
        settle();
        for (auto& line : harness->take()) lines.push_back(line);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The call with delay 0 was made second but fires first: the deadline decides, not the order
    // of the calls.
    EXPECT_EQ(lines, (Lines{"at once", "200 ms later true"}));
}

// Uses the module without a runtime. A delay of -1 is already overdue when the call is made, and
// still the callback has to wait for the main queue to be drained.
TEST(NativeWidget, SetTimeoutRunsTheCallbackOnTheMainQueueNeverInsideTheCall) {
    RCTNativeWidget module;
    int calls = 0;
    bool onMain = false;
    module.setTimeout(-1, [&](const List& arguments) {
        ++calls;
        onMain = dispatch::isMainThread() && arguments.empty();
    });
    EXPECT_EQ(calls, 0);
    dispatch::main().drain();
    // The second drain would expose a callback that was queued twice.
    dispatch::main().drain();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
}

TEST(NativeWidget, TheDelaySaturatesInNanoseconds) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double ms;
        std::int64_t ns;
    } cases[] = {{0, 0},          {1500, 1'500'000'000}, {-5, -5'000'000}, {0.0000015, 1},
                 {NAN, 0},        {inf, INT64_MAX},      {-inf, INT64_MIN}, {1e300, INT64_MAX},
                 {9.3e12, INT64_MAX}};
    for (const auto& c : cases) EXPECT_EQ(RCTNativeWidget::delayNanoseconds(c.ms), c.ns) << c.ms;
}

TEST_F(BridgeTest, EventsReachTheListenerOncePerEventWhateverTheAddListenerCalls) {
    enter("early1");
    enter("early2");  // buffered: no handler yet
    settle();
    // Three registrations are made, one through the emitter and two directly on the module. Only
    // the emitter's listener prints, so an event delivered once per registration would show up as
    // repeated lines.
    auto lines = run(R"(
        globalThis.sub = new NativeEventEmitter(W).addListener('onGeofence', e => console.log('event', e.identifier, e.action));
        W.addListener('onGeofence');  // a second handler replaces the first
        W.addListener('somethingElse');
    )");
    settle();
    for (auto& l : harness->take()) lines.push_back(l);
    EXPECT_EQ(lines, (Lines{"event early1 ENTER", "event early2 ENTER"}));
    // The count goes up with each registration, whatever the event name.
    EXPECT_EQ(module->listenerCount(), 3);

    enter("later");
    settle();
    EXPECT_EQ(harness->take(), (Lines{"event later ENTER"}));

    // Asks for the removal of more listeners than the three registered; the count stops at 0 and
    // does not go negative.
    run("sub.remove(); W.removeListeners(5);");
    EXPECT_EQ(module->listenerCount(), 0);
    // Unlike the two early events, this one comes when a handler is already set but nobody
    // listens, so it is not buffered.
    enter("dropped");
    settle();
    lines = run("new NativeEventEmitter(W).addListener('onGeofence', e => console.log('again', e.identifier));");
    settle();
    enter("after");
    settle();
    for (auto& l : harness->take()) lines.push_back(l);
    // The event that found no listener was dropped, not kept for the next one.
    EXPECT_EQ(lines, (Lines{"again after"}));
}

TEST_F(BridgeTest, AnEventForAModuleThatIsGoneIsDroppedWithALogLine) {
    run("new NativeEventEmitter(W).addListener('onGeofence', e => console.log('event', e.identifier));");
    settle();
    // The fixture's reference has to go before the shutdown, or it would keep the module alive and
    // the event would still find it.
    module.reset();
    harness->factory->shutdown();  // releases the module
    // Starts before the event, so that the log line is caught. The manager outlives the module
    // here and still receives the region entry.
    foundation::SystemLog::Capture log;
    enter("home");
    settle();
    EXPECT_TRUE(log.contains("⚠️ Geofence event dropped"));
    EXPECT_EQ(harness->take(), Lines{});
}

}  // namespace
}  // namespace bridge_test
