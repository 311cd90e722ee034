#pragma once

#include <string>

#include "app/bridge/GeofenceParams.h"
#include "platform/foundation/Value.h"
#include "platform/jsruntime/RCTBridgeModule.h"
#include "platform/jsruntime/TurboModule.h"

namespace corvela {

// Generated from the script-side declaration of NativeWidget: the methods, with their native
// types, that the module class implements. The runtime calls them on its module queue, one at
// a time in the script's order (see NativeWidgetSpecJSI for how script calls reach them).
class NativeWidgetSpec : public virtual jsruntime::RCTBridgeModule, public virtual jsruntime::RCTTurboModule {
public:
    using Resolve = jsruntime::RCTPromiseResolveBlock;
    using Reject = jsruntime::RCTPromiseRejectBlock;

    ~NativeWidgetSpec() override = default;

    virtual void signIn() = 0;
    virtual void signOut() = 0;
    virtual void setSettings(bool value) = 0;
    virtual void checkToMigrate(Resolve resolve, Reject reject) = 0;
    virtual void clearAllPrefs(Resolve resolve, Reject reject) = 0;
    virtual void updateWidget(double timerStart, double breakStart, double breakLength, const std::string& blockId,
                              const foundation::List& timerBreaks, bool showNotificationWidget) = 0;
    virtual void hideNotificationWidget() = 0;
    virtual void stopWidget() = 0;
    virtual void getTimer(Resolve resolve, Reject reject) = 0;
    virtual void setTimeout(double delay, jsruntime::RCTResponseSenderBlock callback) = 0;
    virtual void runApp() = 0;
    virtual void launchOrBringAppToTop() = 0;
    virtual void getInitialWidgetAction(Resolve resolve, Reject reject) = 0;
    virtual void isAutoDateTimeEnabled(Resolve resolve, Reject reject) = 0;
    virtual void initLocation(Resolve resolve, Reject reject) = 0;
    // The reference is valid for the duration of the call only.
    virtual void addGeofence(const JS::NativeWidget::GeofenceParams& geofence, Resolve resolve, Reject reject) = 0;
    // The same method when the script passed anything but a plain object: the runtime then makes
    // no record and hands over, in the record's place, the value as it converted it.
    virtual void addGeofence(const foundation::Value& geofence, Resolve resolve, Reject reject) = 0;
    virtual void addGeofences(const foundation::Value& geofences, Resolve resolve, Reject reject) = 0;
    virtual void removeGeofence(const std::string& identifier, Resolve resolve, Reject reject) = 0;
    virtual void removeAllGeofences(Resolve resolve, Reject reject) = 0;
    virtual void getGeofences(Resolve resolve, Reject reject) = 0;
    virtual void endGeofenceBackgroundTask(double taskId, Resolve resolve, Reject reject) = 0;
    virtual void addListener(const std::string& eventName) = 0;
    virtual void removeListeners(double count) = 0;
};

}  // namespace corvela
