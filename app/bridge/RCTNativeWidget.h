#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/bridge/NativeWidgetSpec.h"
#include "app/geofence/LocationManagerModule.h"
#include "app/liveactivity/LiveTimer.h"
#include "platform/jsruntime/RCTEventEmitter.h"

namespace corvela {

// The native module behind the script's NativeModules.NativeWidget: checks geofence definitions
// and hands them to the geofence facade, forwards timer values to its own LiveTimer, sends the
// geofence manager's events to the script as "onGeofence", and offers a one-shot timer on the
// main queue. The class registers itself with the runtime under "RCTNativeWidget" when the
// program loads; the runtime makes its instances (the dependency provider's consultation makes
// one more, of which only the class is kept, so construction runs twice per process).
//
// Threads: the runtime calls the script methods on its module queue, one at a time; every
// promise is settled within the call. Events arrive on the geofence manager's event queue and are
// sent from the main thread. No lock is taken.
//
// Where the script's values leave a choice:
// - checkToMigrate, clearAllPrefs, getTimer and getInitialWidgetAction do no work on this
//   platform and resolve with no value (the script sees null).
// - addGeofence reads a missing "notifyOnEntry" or "notifyOnExit" as false (a missing value read
//   as a boolean); addGeofences gives such an entry true.
// - An identifier that is not text reaches the facade as its description ("12" for 12).
// - A value that is not a plain object given to addGeofence arrives as converted, without a
//   record: no value counts as every key missing ("INVALID_PARAMS"); any other value (text,
//   number, list) cannot have its keys read, which rejects "GEOFENCE_ERROR" with the platform
//   exception's reason rather than end the process. addGeofences receives the script's value as converted: a record counts its entries
//   like a list, so an empty one is "Geofences array cannot be empty" and any other cannot give
//   its first element ("GEOFENCE_ERROR" with the reason); a text, number or boolean has no count
//   and rejects "GEOFENCE_ERROR" with the platform exception's reason too.
class RCTNativeWidget : public jsruntime::RCTEventEmitter,
                        public NativeWidgetSpec,
                        public std::enable_shared_from_this<RCTNativeWidget> {
public:
    static constexpr const char* className = "RCTNativeWidget";
    static constexpr const char* onGeofence = "onGeofence";

    // init: a LiveTimer of its own, and the process's facade (whose first use creates the geofence
    // manager). Installs no handler and touches no geofence.
    RCTNativeWidget();
    ~RCTNativeWidget() override;

    // The class-level load: registers the class with the runtime. Runs when the program loads.
    static void load();

    std::string moduleName() const override { return "NativeWidget"; }
    std::vector<std::string> supportedEvents() const override { return {onGeofence}; }
    std::shared_ptr<jsruntime::TurboModule> getTurboModule(const jsruntime::TurboModule::InitParams& params) override;

    const std::shared_ptr<LiveTimer>& liveTimer() const { return liveTimer_; }
    void setLiveTimer(std::shared_ptr<LiveTimer> liveTimer) { liveTimer_ = std::move(liveTimer); }
    const std::shared_ptr<LocationManagerModule>& locationManager() const { return locationManager_; }
    void setLocationManager(std::shared_ptr<LocationManagerModule> locationManager) {
        locationManager_ = std::move(locationManager);
    }

    void signIn() override;
    void signOut() override;
    void setSettings(bool value) override;
    void checkToMigrate(Resolve resolve, Reject reject) override;
    void clearAllPrefs(Resolve resolve, Reject reject) override;
    // Hands the first three values to the LiveTimer unchanged; the rest are ignored.
    void updateWidget(double timerStart, double breakStart, double breakLength, const std::string& blockId,
                      const foundation::List& timerBreaks, bool showNotificationWidget) override;
    void hideNotificationWidget() override;
    void stopWidget() override;
    void getTimer(Resolve resolve, Reject reject) override;
    // Calls `callback` once, with no arguments, on the main queue `delay` milliseconds from now;
    // never within this call. The delay saturates: +infinity never runs, NaN and negatives at once.
    void setTimeout(double delay, jsruntime::RCTResponseSenderBlock callback) override;
    void runApp() override;
    void launchOrBringAppToTop() override;
    void getInitialWidgetAction(Resolve resolve, Reject reject) override;
    // Always rejects "UNSUPPORTED" with an error of domain "Corvela", code 100.
    void isAutoDateTimeEnabled(Resolve resolve, Reject reject) override;
    void initLocation(Resolve resolve, Reject reject) override;
    void addGeofence(const JS::NativeWidget::GeofenceParams& geofence, Resolve resolve, Reject reject) override;
    void addGeofence(const foundation::Value& geofence, Resolve resolve, Reject reject) override;
    void addGeofences(const foundation::Value& geofences, Resolve resolve, Reject reject) override;
    void removeGeofence(const std::string& identifier, Resolve resolve, Reject reject) override;
    void removeAllGeofences(Resolve resolve, Reject reject) override;
    void getGeofences(Resolve resolve, Reject reject) override;
    void endGeofenceBackgroundTask(double taskId, Resolve resolve, Reject reject) override;
    // Counts the listener; for "onGeofence" then installs the event handler, again on every call.
    void addListener(const std::string& eventName) override;
    // Counts `count` fewer listeners; the handler stays installed.
    void removeListeners(double count) override;

    // Installs a handler, holding this module weakly, with the facade: events reach the main
    // queue and are sent as "onGeofence"; once the module is gone they are dropped with the log
    // line "⚠️ Geofence event dropped".
    void setupGeofenceEventHandler();

    // The nanoseconds setTimeout waits for `delay` milliseconds: truncated toward zero, the
    // 64-bit range's bounds beyond it, 0 for not-a-number.
    static std::int64_t delayNanoseconds(double delay);

private:
    // Both forms of addGeofence: the script's definition, as the record wraps it or as converted.
    void addGeofenceDefinition(const foundation::Value& definition, const Resolve& resolve, const Reject& reject);

    std::shared_ptr<LiveTimer> liveTimer_;
    std::shared_ptr<LocationManagerModule> locationManager_;
};

}  // namespace corvela
