// Script values that cannot cross to native code whole, through a real engine: each is refused
// with a TypeError naming the method and the argument, before anything runs, whatever the
// method's kind; text, callbacks and module names cross exactly.
#include <gtest/gtest.h>

#include "ScriptHarness.h"
#include "TestModule.h"
#include "platform/foundation/SystemLog.h"
#include "platform/jsruntime/BundleFailure.h"
#include "platform/jsruntime/DependencyProvider.h"

namespace script_test {
namespace {

// A row's `expression` is pasted as the sole argument of a call, so it must be one expression with
// no bare comma; rows that need statements wrap them in an arrow function called at once. `reason`
// is the tail of the error message and is compared exactly.
struct Refused {
    const char* name;
    const char* expression;  // script that makes the value
    const char* reason;
};

const char* const kCycle = "it holds a cycle (an object inside itself)";
// In the rows below, the doubled backslash leaves the escape for the script's own parser, so the
// lone surrogate comes into being inside the engine and not in the C++ source.
const char* const kLoneSurrogate = "it holds a string with a lone surrogate";

// The sizes sit just past a limit or grow by sharing. 65 lists around a number are one level over
// 64. 24 doublings make only 25 objects, yet reading every path would meet 2^24 leaves, far above
// 1048576. In "shared too deep" the lists are 40 and 30 deep, each allowed alone, but the
// innermost use of `d` ends at 30 + 40 = 70 levels, so depth has to count from where a shared
// value is met. The huge array has a length and no elements, so its length alone must refuse it.
const Refused kRefused[] = {
    {"cycle", "(() => { const o = {k: 1}; o.self = o; return o; })()", kCycle},
    {"two paths back", "(() => { const a = []; a.push(a, a); return a; })()", kCycle},
    {"cycle through a record in a list", "(() => { const o = {}; o.list = [1, {back: o}]; return o; })()", kCycle},
    {"deep nesting", "(() => { let o = 1; for (let i = 0; i < 65; i++) o = [o]; return o; })()",
     "it is nested more than 64 levels deep"},
    {"shared sub-objects", "(() => { let x = {}; for (let i = 0; i < 24; i++) x = {a: x, b: x}; return x; })()",
     "it holds more than 1048576 values"},
    {"shared too deep", "(() => { let d = 1; for (let i = 0; i < 40; i++) d = [d]; let o = 2; for (let i = 0; i < 30; i++) o = [o, d]; return o; })()",
     "it is nested more than 64 levels deep"},
    {"sparse huge array", "(() => { const a = []; a.length = 2 ** 32 - 1; return a; })()",
     "it holds an array of length 4294967295, more than the 1048576 values allowed"},
    {"proxy whose ownKeys throws", "new Proxy({}, {ownKeys() { throw new Error('no keys'); }})",
     "reading it threw Error: no keys"},
    {"getter that throws", "({ get x() { throw new RangeError('no x'); } })", "reading it threw RangeError: no x"},
    {"lone surrogate", "'x\\ud800y'", kLoneSurrogate},
    {"lone surrogate in a key", "({'\\udc00': 1})", kLoneSurrogate},
    {"lone surrogate deep inside", "[{k: ['ok', 'a\\udbff']}]", kLoneSurrogate},
};

// One method of each kind, and one whose list argument's records have a shape; each takes its
// argument 0 whatever its kind.
const char* const kMethods[] = {"keep", "callMeBack", "echo", "shaped"};

// One runtime serves each pairing of value and method, so anything a refusal left behind would
// show in the pairs after it.
TEST(HostileValues, AreRefusedWithATypeErrorBeforeAnythingRunsWhateverTheMethodsKind) {
    ScriptHarness h;
    h.start(app(""));
    for (const auto& value : kRefused) {
        for (const char* method : kMethods) {
            SCOPED_TRACE(std::string(value.name) + " to " + method);
            const std::string call = std::string("NativeModules.TestModule.") + method;
            // A call that wrongly went through would print a 'returned' line in place of the
            // error, and one that both threw and ran would show in the module's list of calls
            // below.
            auto lines = h.run("try { const r = " + call + "(" + value.expression + ");" +
                               "  console.log('returned', String(r)); }" +
                               "catch (e) { console.log(e.name + ': ' + e.message); }" +
                               // A promise method called next still gives a promise: nothing was left pending.
                               "console.log(NativeModules.TestModule.echo('next') instanceof Promise);");
            EXPECT_EQ(lines, (Lines{"TypeError: TestModule." + std::string(method) +
                                        "(): argument 0 cannot cross to native code: " + value.reason,
                                    "true"}));
            auto module = testModule(h);
            // The module's methods run on another thread, so its records are read under its mutex.
            // The lock ends with the loop body, before the next script runs.
            std::lock_guard lock(module->mutex);
            EXPECT_EQ(module->calls, Lines{"echo"});  // only the next call ran
            // Without this the next pair would find this pair's "echo" as well and fail.
            module->calls.clear();
        }
    }
}

// `deep` is exactly 64 lists, the last depth allowed. `shared` uses the level below it twice in
// each of 12 rounds, so its leaf is reached by 2^12 = 4096 paths, and sharing alone is no ground
// for refusal. The sparse list has length 5 with three holes, which arrive as null.
TEST(HostileValues, ValuesAtTheLimitsCrossWhole) {
    ScriptHarness h;
    h.start(app(""));
    auto lines = h.run(R"(
        let deep = 1; for (let i = 0; i < 64; i++) deep = [deep];
        let shared = {leaf: 'x'}; for (let i = 0; i < 12; i++) shared = {a: shared, b: [shared]};
        const m = NativeModules.TestModule;
        m.echo(deep).then(v => console.log('deep', JSON.stringify(v) === JSON.stringify(deep)));
        m.echo(shared).then(v => console.log('shared', JSON.stringify(v) === JSON.stringify(shared)));
        const sparse = [1]; sparse[4] = 5;
        m.echo(sparse).then(v => console.log('sparse', JSON.stringify(v)));
    )");
    EXPECT_EQ(lines, (Lines{"deep true", "shared true", "sparse [1,null,null,null,5]"}));
}

// `k('a')` builds its string while the script runs, so a reader that recognises names only by the
// engine's string object would miss that it equals the literal key. `once` sits in the list 300
// times, and its getter counts how often it is read.
TEST(HostileValues, RecordsOfChangingShapesKeepTheirOwnNamesAndSharedOnesAreReadOnce) {
    ScriptHarness h;
    h.start(app(""));
    auto lines = h.run(R"(
        const m = NativeModules.TestModule;
        // Names at one position change with the shape, inside a record and back out of it, and
        // equal names may be other strings of the engine.
        const k = (s) => s.split('').join('');
        const mixed = [{a: 1, b: 2}, {c: 3, d: 4}, {a: {b: {a: 5}}, c: 6}, {[k('a')]: 7, [k('b')]: 8}, {b: 9, a: 10}];
        m.echo(mixed).then(v => console.log('mixed', JSON.stringify(v)));
        // One record met at many places is read once; fresh objects from a getter each count.
        let reads = 0;
        const once = {get v() { reads++; return {w: reads}; }};
        const many = Array.from({length: 300}, (_, i) => ({i, once, fresh: {i}}));
        m.echo(many).then(v => console.log('many', reads, v.length, JSON.stringify(v[299]), JSON.stringify(v[0].once)));
    )");
    // Keys come back in sorted order, so `{b: 9, a: 10}` prints with "a" first. The count of reads
    // is 1, and the first and last entries both show `w` as 1, though 300 places hold the record.
    EXPECT_EQ(lines, (Lines{R"(mixed [{"a":1,"b":2},{"c":3,"d":4},{"a":{"b":{"a":5}},"c":6},{"a":7,"b":8},{"a":10,"b":9}])",
                            R"(many 1 300 {"fresh":{"i":299},"i":299,"once":{"v":{"w":1}}} {"v":{"w":1}})"}));
}

// The results show that `b` has the default true, while `a` and `c` belong to the shape without
// one. So `{b: null, c: undefined}` becomes `{"b":true}`, and `{a: 1, x: 2}` stays as it is
// because `x` is foreign to the shape.
TEST(HostileValues, RecordsInAShapedListGainOnlyTheShapesDefaultsAndOnlyThere) {
    ScriptHarness h;
    h.start(app(""));
    auto lines = h.run(R"(
        const m = NativeModules.TestModule;
        const show = (label, p) => p.then(v => console.log(label, JSON.stringify(v)));
        // Only records holding nothing but keys of the shape gain its defaults; a value given,
        // whatever its kind, stays; null and undefined count as absent.
        show('list', m.shaped([{a: 1}, {a: 1, b: false}, {a: 1, b: 'no'}, {a: 1, x: 2}, {}, {b: null, c: undefined},
                               5, 'a', null, [{a: 1}], {c: {a: 1}}]));
        // One object met in the list and again deeper: there as the script holds it.
        const o = {a: 1};
        show('shared', m.shaped([o, {c: o}, o]));
        const p = {a: 2};
        show('deeper first', m.shaped([{c: p}, p]));
        // Not a list: nothing is shaped.
        show('record', m.shaped({a: 1}));
    )");
    // Meeting order matters for a shared object. `o` is met in the list first and gains `b` there,
    // while its copy under `c` stays plain. `p` is met under `c` first, and its later place in the
    // list then shows the plain `{"a":2}` too.
    EXPECT_EQ(lines, (Lines{
        R"(list [{"a":1,"b":true},{"a":1,"b":false},{"a":1,"b":"no"},{"a":1,"x":2},{"b":true},{"b":true},5,"a",null,[{"a":1}],{"b":true,"c":{"a":1}}])",
        R"(shared [{"a":1,"b":true},{"b":true,"c":{"a":1}},{"a":1,"b":true}])",
        R"(deeper first [{"b":true,"c":{"a":2}},{"a":2}])",
        R"(record {"a":1})"}));
}

// A script list without an own element at an index inherits a setter for it from Object.prototype.
// A reader that gathered keys or values by plain assignment into such a list would run the setter
// and lose the element. The setters are configurable so that the same script can delete them
// again.
TEST(HostileValues, IndexSettersOfTheScriptDoNotRunWhileAValueIsRead) {
    ScriptHarness h;
    h.start(app(""));
    auto lines = h.run(R"(
        for (let i = 0; i < 3; i++)
            Object.defineProperty(Object.prototype, i, {set(v) { console.log('setter ran'); }, configurable: true});
        NativeModules.TestModule.keep([{a: 1}, [{b: 2}], {c: {d: 3}}]);
        for (let i = 0; i < 3; i++) delete Object.prototype[i];
    )");
    EXPECT_EQ(lines, Lines{});
    auto module = testModule(h);
    std::lock_guard lock(module->mutex);
    ASSERT_EQ(module->received.size(), 1u);
    // The whole value is compared, since a setter that swallowed an element would leave a gap here
    // even if it printed nothing.
    EXPECT_EQ(module->received[0], Value::list({Value::record({{"a", 1.0}}), Value::list({Value::record({{"b", 2.0}})}),
                                                Value::record({{"c", Value::record({{"d", 3.0}})}})}));
}

// Lengths on the script side count UTF-16 units: the fourth text is 1 + 2 + 1 = 4 units. The two
// repeated texts lie on either side of the step from 255 to 256 characters.
TEST(HostileValues, TextCrossesUnchangedBothWaysNULIncluded) {
    ScriptHarness h;
    h.start(app(""));
    auto lines = h.run(R"(
        const m = NativeModules.TestModule;
        const texts = ['a\u0000b', 'home\u0000A', '\u0000', 'é😀\uffff', '', 'x'.repeat(255), 'y'.repeat(256)];
        for (const t of texts) m.echo(t).then(v => console.log(v === t, v.length));
        m.echo({'home\u0000A': 1, 'home\u0000B': 2, '': 3, '\u0000': 4})
          .then(v => console.log(JSON.stringify(Object.keys(v).sort())));
    )");
    EXPECT_EQ(lines, (Lines{"true 3", "true 6", "true 1", "true 4", "true 0", "true 255", "true 256",
                            R"(["","\u0000","home\u0000A","home\u0000B"])"}));
    auto module = testModule(h);
    // The length is given because a string made from the bare literal would end at the NUL.
    EXPECT_EQ(module->received[0], Value(std::string("a\0b", 3)));
    // The same four units are nine bytes of UTF-8 here: two for the accented letter, four for the
    // emoji and three for U+FFFF.
    EXPECT_EQ(module->received[3], Value("\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBF"));
    EXPECT_EQ(module->received[6], Value(std::string(256, 'y')));
    // The seven texts fill places 0 to 6, so the record is at 7. Its two "home" keys differ only
    // after the NUL, and cutting them there would merge them and leave three entries.
    EXPECT_EQ(module->received[7].asRecord().size(), 4u);
    EXPECT_TRUE(module->received[7].objectForKey(std::string("home\0B", 6)).has_value());
}

// The three callbacks have an `apply` of their own, no `apply` at all, and a replaced shared one.
// The shared one is replaced last, as the change holds for the rest of this runtime.
TEST(HostileValues, CallbacksAreCalledDirectlyNotThroughTheirApply) {
    ScriptHarness h;
    h.start(app(""));
    auto lines = h.run(R"(
        const m = NativeModules.TestModule;
        const ownApply = function (...a) { console.log('own apply', JSON.stringify(a)); };
        ownApply.apply = () => console.log('wrong: own apply');
        const noPrototype = (...a) => console.log('no prototype', JSON.stringify(a));
        Object.setPrototypeOf(noPrototype, null);
        m.callMeBack(ownApply);
        m.callMeBack(noPrototype);
        Function.prototype.apply = () => console.log('wrong: shared apply');
        m.callMeBack(function (...a) { console.log('plain', JSON.stringify(a)); });
    )");
    EXPECT_EQ(lines, (Lines{R"(own apply [1,"two"])", R"(no prototype [1,"two"])", R"(plain [1,"two"])"}));
}

TEST(HostileValues, OnlyTheModulesOwnNameReachesIt) {
    class Provider : public jsruntime::DependencyProvider {
    public:
        std::map<std::string, std::string> moduleProvider() const override { return {{"TestModule", "RCTTestModule"}}; }
    };
    for (bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "listed by the provider" : "found by its class");
        ScriptHarness h(listed ? std::make_shared<Provider>() : nullptr);
        h.start(app(""));
        // Taken after the start, because consulting a provider at start can itself make an
        // instance. The difference below then counts only what the script's lookups made.
        const int before = TestModule::instances();
        auto lines = h.run(R"(
            console.log(typeof NativeModules.RCTTestModule, typeof NativeModules.TestModule,
                        typeof NativeModules.RCTRCTTestModule);
        )");
        EXPECT_EQ(lines, (Lines{"undefined object undefined"}));
        // Just the lookup by the module's own name makes an instance; the two names that give
        // undefined make none.
        EXPECT_EQ(TestModule::instances(), before + 1);
    }
}

// A syntax error stops the bundle before its first statement, so that case expects no 'ran', while
// the throw on the third line comes after it.
TEST(HostileValues, ABundleThatFailsAtStartIsRecordedWithItsLineAndTheAppDoesNotRun) {
    struct Case {
        const char* name;
        const char* bundle;
        const char* where;
        const char* error;
        Lines lines;  // what the script wrote
    } cases[] = {
        {"syntax error", "console.log('ran');\nvar x = ;\n", "line 2", "SyntaxError: Unexpected token ';'", {}},
        {"throws at the top", "console.log('ran');\n\nthrow new Error('top');\n", "line 3", "Error: top", {"ran"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `first()` keeps the earliest failure of the process, so one left by an earlier case or
        // test would hide this one.
        jsruntime::BundleFailure::reset();
        foundation::SystemLog::Capture log;
        ScriptHarness h;
        // The failing text goes in front, so its line numbers hold in the joined bundle, and the
        // app's code behind it would print 'app ran' if it were still reached.
        h.start(c.bundle + app("console.log('app ran');"));
        const std::string line =
            "JavaScript bundle file://" + h.delegate->path + " failed at " + c.where + ": " + c.error;
        EXPECT_EQ(jsruntime::BundleFailure::first(), line);
        EXPECT_TRUE(log.contains(line));
        // The failure also reaches the harness as a last line, after whatever the script wrote.
        c.lines.push_back(std::string("exception: ") + c.error);
        EXPECT_EQ(h.take(), c.lines);
    }
    jsruntime::BundleFailure::reset();
}

}  // namespace
}  // namespace script_test
