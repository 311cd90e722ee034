// The object an event's body becomes in the script: whichever way the runtime builds it, the
// listener sees what the general conversion of values gives (the same body inside a list takes
// that way), and each event is a task of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "ScriptHarness.h"
#include "TestModule.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

namespace script_test {
namespace {

using foundation::List;
using foundation::Record;
using foundation::Value;

// Every own property, its kind and value, and whether the object is a plain one.
const char* const kListeners = R"(
    const describe = (v) => {
      if (v === null) return 'null';
      if (Array.isArray(v)) return '[' + v.map(describe).join(',') + ']';
      if (typeof v !== 'object') return typeof v + ':' + (typeof v === 'string' ? JSON.stringify(v) : String(v));
      const plain = Object.getPrototypeOf(v) === Object.prototype ? '' : '(not plain)';
      return plain + '{' + Object.getOwnPropertyNames(v).map((k) => JSON.stringify(k) + ':' + describe(v[k])).join(',') + '}';
    };
    const emitter = new NativeEventEmitter(NativeModules.TestModule);
    emitter.addListener('body', (b) => console.log(describe(b)));
    emitter.addListener('inList', (l) => console.log(describe(l[0])));
)";

// Mixes whole and fractional numbers, negatives, zeros and a nested record. The timestamp needs
// more than 32 bits but stays below 2^53, so a script number holds it exactly.
Record regionEvent(const std::string& identifier) {
    return Record{{"identifier", identifier},
                  {"action", "ENTER"},
                  {"location", Value(Record{{"latitude", 48.5},
                                            {"longitude", 11.5},
                                            {"altitude", std::int64_t{0}},
                                            {"accuracy", std::int64_t{-1}},
                                            {"bearing", -1.5},
                                            {"speed", std::int64_t{-1}},
                                            {"age", std::int64_t{0}}})},
                  {"timestamp", std::int64_t{1797507000093}},
                  {"backgroundTaskId", std::int64_t{7}}};
}

struct BodyCase {
    const char* name;
    // A function rather than a Record, so the body is built when its test runs and not while the
    // static table is initialised.
    std::function<Record()> body;
};

// Gives n integer entries, "k0" up to "k" followed by n - 1, with no nesting.
Record manyLeaves(int n) {
    Record r;
    for (int i = 0; i < n; ++i) r.emplace("k" + std::to_string(i), i);
    return r;
}

// Each body aims at a spot where a specially built object could differ from the general
// conversion: value kinds, odd keys, nesting, emptiness, and 32 against 33 leaves, which lie on
// the two sides of the prepared number.
const BodyCase kBodies[] = {
    {"regionEvent", [] { return regionEvent("r000001"); }},
    {"everyKind",
     [] {
         // The text needs its explicit length of 11 because of the zero byte inside: three bytes
         // for a, zero and b, two spaces, two bytes for é and four for the emoji. Without it the
         // text would end after the a. The big number is 2^53, the end of the range in which a
         // script number holds each whole number exactly.
         return Record{{"none", Value()},
                       {"yes", true},
                       {"big", std::int64_t{1} << 53},
                       {"nan", std::nan("")},
                       {"text", std::string("a\0b é 😀", 11)},
                       {"list", Value(List{1, "two", Value(Record{{"three", 3}})})},
                       {"empty", Value(Record{})},
                       {"deep", Value(Record{{"a", Value(Record{{"b", Value(Record{{"c", "d"}})}})}})},
                       {"url", Value(foundation::URL::fromString("https://example.com/x"))},
                       {"error", Value(foundation::Error::make("Test.Domain", 3))}};
     }},
    {"keysThatAreNoPlainNames",
     [] {
         // Assigning to "__proto__" in a script normally changes the object's prototype instead of
         // adding a property. The listener would then show "(not plain)" or lack the key, and the
         // two lines would differ. The key "0" is one that scripts list ahead of names, whatever
         // the order of insertion.
         return Record{{"__proto__", Value(Record{{"polluted", true}})}, {"a-b", 1}, {"0", 2}, {"", 3}, {"ü", 4},
                       {"constructor", 5}, {"$ok_1", 6}};
     }},
    {"aNestedKeyThatIsNoPlainName", [] { return Record{{"outer", Value(Record{{"in ner", 1}})}}; }},
    {"emptyRecord", [] { return Record{}; }},
    {"asManyLeavesAsPrepared", [] { return manyLeaves(32); }},
    {"moreLeavesThanPrepared", [] { return manyLeaves(33); }},
};

class EventBodies : public ::testing::TestWithParam<BodyCase> {};

// Sends one body both bare and as the first element of a list, and compares the two descriptions.
// No expected text is written down, so what is tested is that the two ways agree, not what they
// produce.
TEST_P(EventBodies, ReachTheListenerAsTheGeneralConversionMakesThem) {
    ScriptHarness h;
    h.start(app(""));
    h.run(kListeners);
    auto module = testModule(h);
    const Value body(GetParam().body());
    // Three times: later events of a shape take what the first prepared, and texts that repeat
    // are kept from the second time on.
    for (int i = 0; i < 3; ++i) {
        module->sendEventWithName("body", body);
        module->sendEventWithName("inList", Value(List{body}));
    }
    const Lines lines = h.take();
    // Three rounds of two events, with one line logged for each.
    ASSERT_EQ(lines.size(), 6u);
    for (const std::string& line : lines) EXPECT_EQ(line, lines[0]);
    // Looks at a fresh object, which would show the property if the "__proto__" body had reached
    // the prototype shared by plain objects.
    EXPECT_EQ(h.run("console.log(String(({}).polluted));"), Lines{"undefined"});
}

// The case names become part of the test names, where gtest accepts only letters, digits and
// underscores and wants no duplicates.
INSTANTIATE_TEST_SUITE_P(Shapes, EventBodies, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EventObjects, ARegionEventKeepsItsKeysKindsAndValues) {
    ScriptHarness h;
    h.start(app(""));
    h.run(kListeners);
    testModule(h)->sendEventWithName("body", Value(regionEvent("r000001")));
    // Spells out the text that the comparison of two ways above leaves open. The keys come in
    // sorted order, not in the order regionEvent lists them, and whole and fractional values are
    // both plain numbers.
    EXPECT_EQ(h.take(), Lines{R"({"action":string:"ENTER","backgroundTaskId":number:7,"identifier":string:"r000001",)"
                              R"("location":{"accuracy":number:-1,"age":number:0,"altitude":number:0,"bearing":number:-1.5,)"
                              R"("latitude":number:48.5,"longitude":number:11.5,"speed":number:-1},)"
                              R"("timestamp":number:1797507000093})"});
}

TEST(EventObjects, TextsThatRepeatOrChangeFromEventToEventArriveAsSent) {
    ScriptHarness h;
    h.start(app(""));
    h.run(R"(new NativeEventEmitter(NativeModules.TestModule).addListener('body', (e) => console.log(e.identifier + ' ' + e.action));)");
    auto module = testModule(h);
    // The two texts change at different times: the fourth event keeps "b" while the action becomes
    // "EXIT", the fifth does the reverse, and the seventh returns both to earlier values. A kept
    // text used for the wrong event would show up as a wrong line.
    const std::pair<const char*, const char*> sent[] = {{"a", "ENTER"}, {"b", "ENTER"}, {"b", "ENTER"}, {"b", "EXIT"},
                                                        {"c", "EXIT"},  {"c", "EXIT"},  {"a", "ENTER"}, {"a", "ENTER"}};
    Lines expected;
    for (const auto& [identifier, action] : sent) {
        Record event = regionEvent(identifier);
        event["action"] = action;
        module->sendEventWithName("body", Value(std::move(event)));
        expected.push_back(std::string(identifier) + " " + action);
    }
    EXPECT_EQ(h.take(), expected);
}

// Each event has a key no earlier one had, so what was prepared for one shape never fits the next.
// Event 0, for example, must arrive as {"key0":0,"same":"x"}.
TEST(EventObjects, BodiesOfEverChangingShapesAllArriveWhole) {
    ScriptHarness h;
    h.start(app(""));
    h.run(R"(new NativeEventEmitter(NativeModules.TestModule).addListener('body', (b) => console.log(JSON.stringify(b)));)");
    auto module = testModule(h);
    Lines expected;
    for (int i = 0; i < 200; ++i) {
        const std::string key = "key" + std::to_string(i);
        module->sendEventWithName("body", Value(Record{{key, i}, {"same", "x"}}));
        expected.push_back("{\"" + key + "\":" + std::to_string(i) + ",\"same\":\"x\"}");
    }
    EXPECT_EQ(h.take(), expected);
}

TEST(EventObjects, EachEventIsATaskOfItsOwnWithItsPromiseWorkAndImmediatesBeforeTheNext) {
    ScriptHarness h;
    h.start(app(""));
    // The second event throws only after queuing its promise work and its immediate, so both must
    // still run.
    h.run(R"(
        new NativeEventEmitter(NativeModules.TestModule).addListener('body', (e) => {
          console.log('event ' + e.n);
          Promise.resolve().then(() => console.log('then ' + e.n));
          setImmediate(() => console.log('immediate ' + e.n));
          if (e.n === 1) throw new Error('listener ' + e.n);
        });
    )");
    auto module = testModule(h);
    std::thread sender([&] {
        for (int i = 0; i < 3; ++i) module->sendEventWithName("body", Value(Record{{"n", i}}));
    });
    // Joining first makes sure that the three events have been sent before the lines are taken.
    sender.join();
    const Lines lines = h.take();
    // Three lines for each event, and one more for the exception of the second.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "event 0");
    EXPECT_EQ(lines[1], "then 0");
    EXPECT_EQ(lines[2], "immediate 0");
    EXPECT_EQ(lines[3], "event 1");
    // Tests for a prefix only, so text after the message does not matter. The exception is
    // reported before the promise work of the same event.
    EXPECT_EQ(lines[4].rfind("exception: Error: listener 1", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], "then 1");
    EXPECT_EQ(lines[6], "immediate 1");
    EXPECT_EQ((Lines{lines.begin() + 7, lines.end()}), (Lines{"event 2", "then 2", "immediate 2"}));
}

// A body's records are made on the main thread. Freed on the script's thread, each block would go
// back under the main thread's heap lock, against the next events being made; so the body goes
// back to the main thread once the listener has had it, and none is kept once the work is done.
TEST(EventObjects, BodiesAreLetGoOnTheMainThreadOnceTheListenerHasHadThem) {
    // Counts the instances in existence and those destroyed on a thread other than the one given.
    // The counters are atomic because a destructor may run on the script's thread.
    struct Probe : foundation::Object {
        Probe(std::atomic<int>& alive, std::atomic<int>& elsewhere, std::thread::id main)
            : alive(alive), elsewhere(elsewhere), main(main) {
            ++alive;
        }
        ~Probe() override {
            if (std::this_thread::get_id() != main) ++elsewhere;
            --alive;
        }
        // The listener prints the object as this name in angle brackets, hence "<Probe>" in the
        // expected lines.
        std::string className() const override { return "Probe"; }
        std::atomic<int>& alive;
        std::atomic<int>& elsewhere;
        const std::thread::id main;
    };
    ScriptHarness h;
    h.start(app(""));
    h.run(R"(new NativeEventEmitter(NativeModules.TestModule).addListener('body', (e) => console.log(e.n + ' ' + e.probe));)");
    auto module = testModule(h);
    std::atomic<int> alive{0}, elsewhere{0};
    Lines expected;
    // More than one batch goes back; the last, a part of one, goes once the events before it ran.
    for (int i = 0; i < 600; ++i) {
        // The event holds the sole reference to its probe, as the test keeps none, so the count
        // falls when the body is let go. The thread running the test is the one named as main.
        module->sendEventWithName(
            "body", Value(Record{{"n", i},
                                 {"probe", Value(std::make_shared<Probe>(alive, elsewhere, std::this_thread::get_id()))}}));
        expected.push_back(std::to_string(i) + " <Probe>");
    }
    EXPECT_EQ(h.take(), expected);
    // Read after the lines were taken: a body still held would leave this above zero, and one
    // freed on the script's thread would raise the other counter.
    EXPECT_EQ(alive.load(), 0);
    EXPECT_EQ(elsewhere.load(), 0);
}

}  // namespace
}  // namespace script_test
