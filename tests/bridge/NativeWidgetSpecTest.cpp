// The generated binding: the method table the runtime sees, the one argument conversion, the
// kinds as the script sees them, and the unused event-callback base.
#include "BridgeFixture.h"
#include "app/bridge/NativeWidgetSpecBase.h"
#include "app/bridge/NativeWidgetSpecJSI.h"
#include "platform/jsruntime/ModuleRegistry.h"
#include "platform/jsruntime/RCTConvert.h"

namespace bridge_test {
namespace {

// The table is compared as a sequence, so a changed name, count or position fails. The counts
// cover only the arguments a script passes: getTimer has 0 although it returns a promise.
TEST(NativeWidgetSpecJSI, TheMethodMapHoldsTheTwentyThreeMethodsInOrder) {
    corvela::NativeWidgetSpecJSI jsi({"NativeWidget", nullptr});
    std::vector<std::pair<std::string, std::size_t>> table;
    for (const auto& [name, metadata] : jsi.methodMap().entries()) {
        table.emplace_back(name, metadata.argCount);
        EXPECT_NE(metadata.invoker, nullptr) << name;
    }
    EXPECT_EQ(table, (std::vector<std::pair<std::string, std::size_t>>{
                         {"signIn", 0}, {"signOut", 0}, {"setSettings", 1}, {"checkToMigrate", 0},
                         {"clearAllPrefs", 0}, {"updateWidget", 6}, {"hideNotificationWidget", 0},
                         {"stopWidget", 0}, {"getTimer", 0}, {"setTimeout", 2}, {"runApp", 0},
                         {"launchOrBringAppToTop", 0}, {"getInitialWidgetAction", 0},
                         {"isAutoDateTimeEnabled", 0}, {"initLocation", 0}, {"addGeofence", 1},
                         {"addGeofences", 1}, {"removeGeofence", 1}, {"removeAllGeofences", 0},
                         {"getGeofences", 0}, {"endGeofenceBackgroundTask", 1}, {"addListener", 1},
                         {"removeListeners", 1}}));
    using Slots = std::vector<std::optional<std::string>>;
    // One slot for the one argument of addGeofence. The list method has no entry, so its records
    // reach the module unconverted.
    EXPECT_EQ(jsi.methodArgConversionSelectors(),
              (std::vector<std::pair<std::string, Slots>>{{"addGeofence", Slots{"JS_NativeWidget_GeofenceParams:"}}}));
}

TEST(NativeWidgetSpecJSI, AConversionNeedsItsMethodInTheMapFirst) {
    // The constructor sets a selector while the method map is still empty, so the exception comes
    // out of constructing the object.
    struct Early : jsruntime::TurboModule {
        Early() : TurboModule({"X", nullptr}) { setMethodArgConversionSelector("addGeofence", 0, "S:"); }
    };
    EXPECT_THROW(Early(), std::logic_error);
}

TEST_F(BridgeTest, PromiseMethodsReturnAPromiseAndVoidMethodsNothing) {
    // Methods without an entry in args are called with no arguments. Some calls are bound to be
    // rejected, such as addGeofence with an empty object; the catch swallows that, since only the
    // kind of the returned value matters here.
    auto lines = run(R"(
        const kinds = [];
        const args = {setSettings: [true], updateWidget: [1, 0, 0, '', [], false], setTimeout: [0, () => {}],
                      addGeofence: [{}], addGeofences: [[]], removeGeofence: ['x'], endGeofenceBackgroundTask: [0],
                      addListener: ['x'], removeListeners: [1]};
        for (const name of Object.keys(W)) {
            const r = W[name](...(args[name] || []));
            if (r instanceof Promise) r.catch(() => {});
            kinds.push(name + ':' + (r instanceof Promise ? 'promise' : String(r)));
        }
        console.log(kinds.join(' '));
        console.log(typeof W.getConstants, typeof W.somethingElse, typeof W.toString, typeof W.hasOwnProperty);
    )");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "signIn:undefined signOut:undefined setSettings:undefined checkToMigrate:promise clearAllPrefs:promise "
              "updateWidget:undefined hideNotificationWidget:undefined stopWidget:undefined getTimer:promise "
              "setTimeout:undefined runApp:undefined launchOrBringAppToTop:undefined getInitialWidgetAction:promise "
              "isAutoDateTimeEnabled:promise initLocation:promise addGeofence:promise addGeofences:promise "
              "removeGeofence:promise removeAllGeofences:promise getGeofences:promise "
              "endGeofenceBackgroundTask:promise addListener:undefined removeListeners:undefined");
    // Names outside the method map read as undefined, even those that ordinary JavaScript objects
    // inherit, such as toString.
    EXPECT_EQ(lines[1], "undefined undefined undefined undefined");
}

// For an unknown name get returns null, while getEnforcing throws an Error that quotes the name.
// Names found on every ordinary object's prototype are tried as well, because a plain property
// lookup would take them for modules.
TEST(TurboModuleRegistry, GivesTheModuleObjectOfNativeModulesByName) {
    script_test::ScriptHarness h(jsruntime::makeGeneratedDependencyProvider());
    h.start("AppRegistry.registerComponent('Corvela', () => () => {});");
    // Asked for through the registry first: the module is made then, and NativeModules gives it after.
    auto lines = h.run(R"(
        const enforced = TurboModuleRegistry.getEnforcing('NativeWidget');
        console.log(typeof enforced.addGeofence, enforced === TurboModuleRegistry.get('NativeWidget'),
                    enforced === NativeModules.NativeWidget);
        for (const name of ['Missing', 'toString', '__proto__', 'hasOwnProperty']) {
            let thrown = 'nothing thrown';
            try { TurboModuleRegistry.getEnforcing(name); } catch (e) {
                thrown = e instanceof Error && e.message.includes("'" + name + "'") ? 'an Error naming it' : String(e);
            }
            console.log(name, TurboModuleRegistry.get(name), thrown);
        }
    )");
    EXPECT_EQ(lines, (Lines{"function true true", "Missing null an Error naming it", "toString null an Error naming it",
                            "__proto__ null an Error naming it", "hasOwnProperty null an Error naming it"}));
}

TEST(GeofenceParams, TheConverterWrapsTheRecordAndReleasesItWithTheManagedPointer) {
    const Value record = Value::record({{"identifier", "a"}});
    auto managed = corvela::JS_NativeWidget_GeofenceParams(record);
    // The pointer is untyped, so the cast has to name the very type that the converter wraps. It
    // is only borrowed and must not be used after managed is gone.
    auto* params = static_cast<JS::NativeWidget::GeofenceParams*>(managed->voidPointer());
    EXPECT_EQ(params->object(), record);
    // The runtime finds the converter by its selector name.
    auto viaRuntime = jsruntime::RCTConvert::convert("JS_NativeWidget_GeofenceParams:", record);
    ASSERT_NE(viaRuntime, nullptr);
    EXPECT_EQ(static_cast<JS::NativeWidget::GeofenceParams*>(viaRuntime->voidPointer())->object(), record);
}

// Stands in for the record converter: counts its calls and hands the real converter the object
// with a probe added, so that the test sees when the record and what it wraps are released.
class ConverterSpy {
public:
    // Carries no data; it exists so that its lifetime can be watched from inside a record.
    struct Probe : foundation::Object {
        std::string className() const override { return "Probe"; }
    };
    ConverterSpy() {
        // The registration is process-wide and the lambda holds a raw this, so the spy has to
        // outlive every conversion made while it is registered.
        jsruntime::RCTConvert::registerConverter(corvela::kGeofenceParamsConverter, [this](const Value& object) {
            ++calls;
            auto probe = std::make_shared<Probe>();
            // Kept as a weak pointer, so the spy does not prolong the life it measures. Once the
            // lambda has returned, the record handed to the real converter holds the probe.
            probes.push_back(probe);
            // A copy, so the caller's object does not gain the extra key.
            Record withProbe = object.asRecord();
            withProbe["probe"] = Value(probe);
            return corvela::JS_NativeWidget_GeofenceParams(Value(std::move(withProbe)));
        });
    }
    // Puts the real converter back; otherwise later conversions would call into a destroyed spy.
    ~ConverterSpy() {
        jsruntime::RCTConvert::registerConverter(corvela::kGeofenceParamsConverter, corvela::JS_NativeWidget_GeofenceParams);
    }
    int calls = 0;  // the JavaScript thread writes it before the call is posted; read once idle
    std::vector<std::weak_ptr<Probe>> probes;
};

// Five calls, one conversion. Text, number and list reach the module as they are and fail there at
// the first key lookup, each naming its own kind, while null is reported as missing parameters.
TEST_F(BridgeTest, OnlyAPlainObjectIsConvertedAndItsRecordGoesOnceTheCallHasReturned) {
    ConverterSpy spy;
    auto lines = run(R"(
        report('object', W.addGeofence({identifier: 'a', latitude: 1, longitude: 2, radius: 3}));
        report('text', W.addGeofence('a'));
        report('number', W.addGeofence(5));
        report('list', W.addGeofence([{identifier: 'b', latitude: 1, longitude: 2, radius: 3}]));
        report('null', W.addGeofence(null));
    )");
    EXPECT_EQ(lines, (Lines{
        "object resolved true",
        R"(text rejected {"code":"GEOFENCE_ERROR","message":"-[text objectForKey:]: unrecognized selector sent to instance"})",
        R"(number rejected {"code":"GEOFENCE_ERROR","message":"-[double objectForKey:]: unrecognized selector sent to instance"})",
        R"(list rejected {"code":"GEOFENCE_ERROR","message":"-[list objectForKey:]: unrecognized selector sent to instance"})",
        R"(null rejected {"code":"INVALID_PARAMS","message":"Missing required geofence parameters"})",
    })) << ::testing::PrintToString(lines);
    EXPECT_EQ(spy.calls, 1);
    ASSERT_EQ(spy.probes.size(), 1u);
    // By now the script has run and its calls have returned. A probe still alive would mean that
    // something held on to the record or its wrapper.
    EXPECT_TRUE(spy.probes[0].expired()) << "the record, or the object it wraps, outlived the call";
    // Only the first call reached the facade. What the facade recorded was built from separate
    // values, so it does not keep the probe alive.
    ASSERT_EQ(facade->singles.size(), 1u);
}

TEST(NativeWidgetSpecBase, TakesTheWrappersCallable) {
    corvela::NativeWidgetSpecBase base;
    EXPECT_FALSE(base.eventEmitterCallback());
    int calls = 0;
    jsruntime::EventEmitterCallbackWrapper wrapper{[&](const std::string&, const Value&) { ++calls; }};
    base.setEventEmitterCallback(wrapper);
    // The callable is taken out of the wrapper, not copied: the wrapper is empty afterwards and
    // the base holds the callable.
    EXPECT_FALSE(wrapper.eventEmitterCallback);
    ASSERT_TRUE(base.eventEmitterCallback());
    base.eventEmitterCallback()("e", Value());
    EXPECT_EQ(calls, 1);
}

// Both halves are needed: the provider maps the script's name to a class name, and that class name
// must itself be registered for a module to be made from it.
TEST(GeneratedDependencyProvider, ListsNativeWidgetAsItsRegisteredClass) {
    auto provider = jsruntime::makeGeneratedDependencyProvider();
    EXPECT_EQ(provider->moduleProvider(), (std::map<std::string, std::string>{{"NativeWidget", "RCTNativeWidget"}}));
    EXPECT_TRUE(jsruntime::ModuleRegistry::isRegistered("RCTNativeWidget"));
}

}  // namespace
}  // namespace bridge_test
