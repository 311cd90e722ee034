/*
 * Binds script calls on NativeWidget to the virtual methods of NativeWidgetSpec. A call goes
 * through its row in the method map to a host function, which hands the base class a result kind,
 * a name and a selector. The selector reads the arguments into native values and returns a
 * closure; that closure, run later with the module, makes the real call. Arguments are therefore
 * read before the module is involved, and what a closure needs from them it holds as its own copy.
 * The constructor ties the pieces together by filling the map and registering how geofence
 * arguments are converted.
 */
#include "app/bridge/NativeWidgetSpecJSI.h"

#include <string>

#include "app/bridge/GeofenceParams.h"
#include "app/bridge/NativeWidgetSpec.h"

namespace corvela {
namespace {

using jsruntime::Arguments;
using jsruntime::MethodKind;
using jsruntime::NativeCall;
using jsruntime::RCTBridgeModule;
using jsruntime::RCTPromiseRejectBlock;
using jsruntime::RCTPromiseResolveBlock;
using jsruntime::Runtime;
using jsruntime::ScriptValue;
using jsruntime::TurboModule;

// The cast has to be dynamic: NativeWidgetSpec inherits RCTBridgeModule virtually, and C++ allows
// no static_cast down from a virtual base. In its reference form it throws std::bad_cast for a
// module of another class, so the callers below have no null to check.
NativeWidgetSpec& spec(RCTBridgeModule& module) {
    return dynamic_cast<NativeWidgetSpec&>(module);
}

// Selectors: read the script arguments as the method's native types, then bind the call.
NativeCall selector_signIn(const Arguments&) {
    // The module arrives as a parameter and is not captured, so a bound call that is still waiting
    // does not itself keep the module alive. The two promise blocks stay unnamed in the methods of
    // kind Void, which have no result to send.
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
        spec(m).signIn();
    };
}
NativeCall selector_signOut(const Arguments&) {
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
        spec(m).signOut();
    };
}
// The isNumber test comes first, so boolValue is asked of numbers alone; text or a list gives
// false.
NativeCall selector_setSettings(const Arguments& a) {
    // Ignored by the module: a value of another kind must not make the call fail.
    bool value = a.value(0).isNumber() && a.value(0).boolValue();
    return [value](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
        spec(m).setSettings(value);
    };
}
NativeCall selector_checkToMigrate(const Arguments&) {
    // Both blocks come in by reference, but the spec's methods take them by value. The method thus
    // owns copies and may settle the promise after this closure has returned.
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock& reject) {
        spec(m).checkToMigrate(resolve, reject);
    };
}
NativeCall selector_clearAllPrefs(const Arguments&) {
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock& reject) {
        spec(m).clearAllPrefs(resolve, reject);
    };
}
NativeCall selector_updateWidget(const Arguments& a) {
    // Positions follow the script's argument order. These three are what RCTNativeWidget passes on
    // to its live timer, so they are read without a fallback, unlike the three after them. A call
    // updateWidget(10, 0, 5, 7, "x", "y") keeps 10, 0 and 5, while blockId becomes empty text,
    // timerBreaks an empty list and showNotificationWidget false.
    double timerStart = a.number(0), breakStart = a.number(1), breakLength = a.number(2);
    // The last three are ignored by the module: values of other kinds must not make the call fail.
    std::string blockId = a.value(3).isText() ? a.value(3).text() : std::string();
    // The kind is tested before asList, so a value of another kind becomes an empty list and is
    // not asked for elements it lacks.
    foundation::List timerBreaks = a.value(4).isList() ? a.value(4).asList() : foundation::List();
    bool showNotificationWidget = a.value(5).isNumber() && a.value(5).boolValue();
    // Captured by copy, because the method takes blockId and timerBreaks by const reference: those
    // references point into this closure and hold for the length of the call.
    return [timerStart, breakStart, breakLength, blockId, timerBreaks, showNotificationWidget](
               RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
        spec(m).updateWidget(timerStart, breakStart, breakLength, blockId, timerBreaks, showNotificationWidget);
    };
}
NativeCall selector_hideNotificationWidget(const Arguments&) {
    // RCTNativeWidget has an empty body for this method. The binding still gives the script a
    // function to call, so such a call does nothing and does not fail.
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
        spec(m).hideNotificationWidget();
    };
}
NativeCall selector_stopWidget(const Arguments&) {
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
        spec(m).stopWidget();
    };
}
NativeCall selector_getTimer(const Arguments&) {
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock& reject) {
        spec(m).getTimer(resolve, reject);
    };
}
// The callback is an ordinary argument at position 1, not a promise block, which is why the method
// map gives this method two arguments. The delay is passed on in the script's unit; the module
// multiplies it by 1,000,000 to get nanoseconds, so 250 becomes 250,000,000.
NativeCall selector_setTimeout(const Arguments& a) {
    double delay = a.number(0);
    jsruntime::RCTResponseSenderBlock callback = a.callback(1);
    // This closure is not mutable, so the callback is copied into the call. The module moves that
    // copy into its delayed task, where it outlives both the call and this closure.
    return [delay, callback](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
        spec(m).setTimeout(delay, callback);
    };
}
NativeCall selector_runApp(const Arguments&) {
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
        spec(m).runApp();
    };
}
NativeCall selector_launchOrBringAppToTop(const Arguments&) {
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
        spec(m).launchOrBringAppToTop();
    };
}
NativeCall selector_getInitialWidgetAction(const Arguments&) {
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock& reject) {
        spec(m).getInitialWidgetAction(resolve, reject);
    };
}
NativeCall selector_isAutoDateTimeEnabled(const Arguments&) {
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock& reject) {
        spec(m).isAutoDateTimeEnabled(resolve, reject);
    };
}
NativeCall selector_initLocation(const Arguments&) {
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock& reject) {
        spec(m).initLocation(resolve, reject);
    };
}
// Chooses between the two addGeofence overloads by what the script passed. An object such as
// {identifier: "home"} has a record and takes the first branch, even though keys are missing,
// since the record checks nothing. Text such as "home" has none and takes the second. Both
// overloads end in the module's addGeofenceDefinition, so validation happens there and not here.
NativeCall selector_addGeofence(const Arguments& a) {
    // Only a plain object has a record, made by its converter; any other value reaches the method
    // as converted, and no record is made for it.
    if (auto record = a.record(0))
        return [record](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve,
                        const RCTPromiseRejectBlock& reject) mutable {
            // The managed pointer gives its content back untyped, so this cast must name exactly
            // the class that JS_NativeWidget_GeofenceParams wrapped. The compiler cannot check
            // that the two agree; change them together. The method receives a reference into the
            // record, which must stay held until the call returns. Since the record is released
            // afterwards, one closure can serve one call: a second run would dereference an empty
            // pointer.
            spec(m).addGeofence(*static_cast<const JS::NativeWidget::GeofenceParams*>(record->voidPointer()), resolve,
                                reject);
            // Held for the call and no longer: the bound call itself may outlive it.
            record.reset();
        };
    // The static type Value selects the other overload. The module refuses null with
    // INVALID_PARAMS, while text raises during its key checks and ends as GEOFENCE_ERROR.
    return [value = a.value(0)](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve,
                                const RCTPromiseRejectBlock& reject) { spec(m).addGeofence(value, resolve, reject); };
}
NativeCall selector_addGeofences(const Arguments& a) {
    // Handed over as converted, whatever its kind: the method decides what a non-list means.
    foundation::Value geofences = a.value(0);
    // In RCTNativeWidget null and an empty list both count as zero definitions and are refused
    // with INVALID_PARAMS; a number or text has no count and is refused with GEOFENCE_ERROR.
    return [geofences](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock& reject) {
        spec(m).addGeofences(geofences, resolve, reject);
    };
}
NativeCall selector_removeGeofence(const Arguments& a) {
    // Read here and not inside the closure, which would otherwise need the Arguments object to
    // live until the module runs. The method's const reference then points at the closure's copy.
    std::string identifier = a.text(0);
    return
        [identifier](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock& reject) {
            spec(m).removeGeofence(identifier, resolve, reject);
        };
}
NativeCall selector_removeAllGeofences(const Arguments&) {
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock& reject) {
        spec(m).removeAllGeofences(resolve, reject);
    };
}
NativeCall selector_getGeofences(const Arguments&) {
    return [](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock& reject) {
        spec(m).getGeofences(resolve, reject);
    };
}
NativeCall selector_endGeofenceBackgroundTask(const Arguments& a) {
    // Stays a double from script to location manager; no step on this path narrows it to an
    // integer.
    double taskId = a.number(0);
    return [taskId](RCTBridgeModule& m, const RCTPromiseResolveBlock& resolve, const RCTPromiseRejectBlock& reject) {
        spec(m).endGeofenceBackgroundTask(taskId, resolve, reject);
    };
}
NativeCall selector_addListener(const Arguments& a) {
    // The text matters beyond counting listeners: when it equals onGeofence, the module also
    // installs its geofence event handler.
    std::string eventName = a.text(0);
    return [eventName](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
        spec(m).addListener(eventName);
    };
}
NativeCall selector_removeListeners(const Arguments& a) {
    double count = a.number(0);
    return [count](RCTBridgeModule& m, const RCTPromiseResolveBlock&, const RCTPromiseRejectBlock&) {
        spec(m).removeListeners(count);
    };
}
// Host functions: one per method, each handing the base its row of the method map.
ScriptValue __hostFunction_NativeWidgetSpecJSI_signIn(Runtime& rt, TurboModule& turboModule, const ScriptValue* args,
                                                      std::size_t count) {
    // The selector is passed, not called, so the base decides when to read the arguments. The kind
    // must agree with the selector's closure: this one ignores resolve and reject, so under
    // MethodKind::Promise the script would wait on a promise that nothing here settles.
    return turboModule.invokeObjCMethod(rt, MethodKind::Void, "signIn", selector_signIn, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_signOut(Runtime& rt, TurboModule& turboModule, const ScriptValue* args,
                                                       std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Void, "signOut", selector_signOut, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_setSettings(Runtime& rt, TurboModule& turboModule,
                                                           const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Void, "setSettings", selector_setSettings, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_checkToMigrate(Runtime& rt, TurboModule& turboModule,
                                                              const ScriptValue* args, std::size_t count) {
    // Promise kind, because the closure hands both blocks to the method. RCTNativeWidget resolves
    // this one with an empty Value, so the script's wait ends although there is no result to
    // report.
    return turboModule.invokeObjCMethod(rt, MethodKind::Promise, "checkToMigrate", selector_checkToMigrate, args,
                                        count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_clearAllPrefs(Runtime& rt, TurboModule& turboModule,
                                                             const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Promise, "clearAllPrefs", selector_clearAllPrefs, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_updateWidget(Runtime& rt, TurboModule& turboModule,
                                                            const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Void, "updateWidget", selector_updateWidget, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_hideNotificationWidget(Runtime& rt, TurboModule& turboModule,
                                                                      const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Void, "hideNotificationWidget", selector_hideNotificationWidget,
                                        args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_stopWidget(Runtime& rt, TurboModule& turboModule,
                                                          const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Void, "stopWidget", selector_stopWidget, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_getTimer(Runtime& rt, TurboModule& turboModule, const ScriptValue* args,
                                                        std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Promise, "getTimer", selector_getTimer, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_setTimeout(Runtime& rt, TurboModule& turboModule,
                                                          const ScriptValue* args, std::size_t count) {
    // Void although the script does get an answer: that comes through its own callback argument,
    // not through a promise.
    return turboModule.invokeObjCMethod(rt, MethodKind::Void, "setTimeout", selector_setTimeout, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_runApp(Runtime& rt, TurboModule& turboModule, const ScriptValue* args,
                                                      std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Void, "runApp", selector_runApp, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_launchOrBringAppToTop(Runtime& rt, TurboModule& turboModule,
                                                                     const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Void, "launchOrBringAppToTop", selector_launchOrBringAppToTop,
                                        args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_getInitialWidgetAction(Runtime& rt, TurboModule& turboModule,
                                                                      const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Promise, "getInitialWidgetAction",
                                        selector_getInitialWidgetAction, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_isAutoDateTimeEnabled(Runtime& rt, TurboModule& turboModule,
                                                                     const ScriptValue* args, std::size_t count) {
    // The kind must be Promise even though RCTNativeWidget answers by rejecting with UNSUPPORTED:
    // the rejection needs a promise to reach the script.
    return turboModule.invokeObjCMethod(rt, MethodKind::Promise, "isAutoDateTimeEnabled",
                                        selector_isAutoDateTimeEnabled, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_initLocation(Runtime& rt, TurboModule& turboModule,
                                                            const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Promise, "initLocation", selector_initLocation, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_addGeofence(Runtime& rt, TurboModule& turboModule,
                                                           const ScriptValue* args, std::size_t count) {
    // One row serves both C++ overloads. The script sees a single addGeofence, and the selector
    // picks the overload for each call.
    return turboModule.invokeObjCMethod(rt, MethodKind::Promise, "addGeofence", selector_addGeofence, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_addGeofences(Runtime& rt, TurboModule& turboModule,
                                                            const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Promise, "addGeofences", selector_addGeofences, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_removeGeofence(Runtime& rt, TurboModule& turboModule,
                                                              const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Promise, "removeGeofence", selector_removeGeofence, args,
                                        count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_removeAllGeofences(Runtime& rt, TurboModule& turboModule,
                                                                  const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Promise, "removeAllGeofences", selector_removeAllGeofences,
                                        args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_getGeofences(Runtime& rt, TurboModule& turboModule,
                                                            const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Promise, "getGeofences", selector_getGeofences, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_endGeofenceBackgroundTask(Runtime& rt, TurboModule& turboModule,
                                                                         const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Promise, "endGeofenceBackgroundTask",
                                        selector_endGeofenceBackgroundTask, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_addListener(Runtime& rt, TurboModule& turboModule,
                                                           const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Void, "addListener", selector_addListener, args, count);
}
ScriptValue __hostFunction_NativeWidgetSpecJSI_removeListeners(Runtime& rt, TurboModule& turboModule,
                                                               const ScriptValue* args, std::size_t count) {
    return turboModule.invokeObjCMethod(rt, MethodKind::Void, "removeListeners", selector_removeListeners, args, count);
}
}  // namespace

// The base is constructed first, so the map exists when the rows go in. Each count is one more
// than the highest argument position its selector reads: updateWidget reads 0 to 5 and has 6,
// setTimeout reads 0 and 1 and has 2, signIn reads none and has 0. Keep the two in step when a
// parameter is added. Assigning through operator[] means that a repeated name would silently
// replace the earlier row.
NativeWidgetSpecJSI::NativeWidgetSpecJSI(const InitParams& params) : TurboModule(params) {
    methodMap_["signIn"] = jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_signIn};
    methodMap_["signOut"] = jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_signOut};
    methodMap_["setSettings"] = jsruntime::MethodMetadata{1, __hostFunction_NativeWidgetSpecJSI_setSettings};
    methodMap_["checkToMigrate"] = jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_checkToMigrate};
    methodMap_["clearAllPrefs"] = jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_clearAllPrefs};
    methodMap_["updateWidget"] = jsruntime::MethodMetadata{6, __hostFunction_NativeWidgetSpecJSI_updateWidget};
    methodMap_["hideNotificationWidget"] =
        jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_hideNotificationWidget};
    methodMap_["stopWidget"] = jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_stopWidget};
    methodMap_["getTimer"] = jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_getTimer};
    methodMap_["setTimeout"] = jsruntime::MethodMetadata{2, __hostFunction_NativeWidgetSpecJSI_setTimeout};
    methodMap_["runApp"] = jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_runApp};
    methodMap_["launchOrBringAppToTop"] =
        jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_launchOrBringAppToTop};
    methodMap_["getInitialWidgetAction"] =
        jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_getInitialWidgetAction};
    methodMap_["isAutoDateTimeEnabled"] =
        jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_isAutoDateTimeEnabled};
    methodMap_["initLocation"] = jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_initLocation};
    // The conversion set up after this row is what lets selector_addGeofence find a record at
    // position 0. Its name comes from the constant that GeofenceParams.cpp also registers under,
    // so the two cannot drift apart.
    methodMap_["addGeofence"] = jsruntime::MethodMetadata{1, __hostFunction_NativeWidgetSpecJSI_addGeofence};
    // Right after its entry: registering a conversion reads the method's argument count from the map.
    setMethodArgConversionSelector("addGeofence", 0, kGeofenceParamsConverter);
    // The shape below lists the same six keys as kEntryKeys in RCTNativeWidget.cpp; change both
    // together, or definitions will no longer match and the module must rebuild them. For example,
    // one with only identifier, latitude, longitude and radius gains both flags as true, has
    // exactly six keys and is shared as it is. The other four keys get no default, and the module
    // refuses a list in which one is absent, naming the index. For addGeofence, by contrast, the
    // module takes an absent flag as false.
    methodMap_["addGeofences"] = jsruntime::MethodMetadata{1, __hostFunction_NativeWidgetSpecJSI_addGeofences};
    // The entry the module hands its facade for each definition: definitions are read straight
    // into it, flags defaulting to true, so that the module need not build a record per region.
    setMethodArgRecordShape("addGeofences", 0,
                            {{{"identifier", {}},
                              {"latitude", {}},
                              {"longitude", {}},
                              {"notifyOnEntry", true},
                              {"notifyOnExit", true},
                              {"radius", {}}}});
    methodMap_["removeGeofence"] = jsruntime::MethodMetadata{1, __hostFunction_NativeWidgetSpecJSI_removeGeofence};
    methodMap_["removeAllGeofences"] =
        jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_removeAllGeofences};
    methodMap_["getGeofences"] = jsruntime::MethodMetadata{0, __hostFunction_NativeWidgetSpecJSI_getGeofences};
    methodMap_["endGeofenceBackgroundTask"] =
        jsruntime::MethodMetadata{1, __hostFunction_NativeWidgetSpecJSI_endGeofenceBackgroundTask};
    // Script-side subscriptions reach the module's RCTEventEmitter through this row and the next.
    methodMap_["addListener"] = jsruntime::MethodMetadata{1, __hostFunction_NativeWidgetSpecJSI_addListener};
    methodMap_["removeListeners"] = jsruntime::MethodMetadata{1, __hostFunction_NativeWidgetSpecJSI_removeListeners};
}

// Defined here and not in the header: it is the class's one virtual function declared there, so
// compilers following the Itanium C++ ABI emit the vtable in this file alone.
NativeWidgetSpecJSI::~NativeWidgetSpecJSI() = default;

}  // namespace corvela
