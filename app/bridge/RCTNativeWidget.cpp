#include "app/bridge/RCTNativeWidget.h"

#include <cmath>
#include <cstdint>
#include <iterator>

#include "app/bridge/NativeWidgetSpecJSI.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/PlatformException.h"
#include "platform/foundation/SystemLog.h"
#include "platform/jsruntime/ModuleRegistry.h"

namespace corvela {
namespace {

using foundation::Record;
using foundation::Value;

constexpr const char* kRequiredKeys[] = {"identifier", "latitude", "longitude", "radius"};
constexpr const char* kInvalidParams = "INVALID_PARAMS";
constexpr const char* kGeofenceError = "GEOFENCE_ERROR";

// The facade leaves the slot empty on success and stores its error object on failure.
void settleAdd(const std::shared_ptr<foundation::Error>& error, const RCTNativeWidget::Resolve& resolve,
               const RCTNativeWidget::Reject& reject) {
    if (error) {
        reject(kGeofenceError, error->localizedDescription(), error);
    } else {
        resolve(Value(true));
    }
}

// Reads keys in the order given, stopping at the first without a value. Raises
// PlatformException when `definition` is not a record.
bool hasRequiredKeys(const Value& definition) {
    for (const char* key : kRequiredKeys)
        if (!definition.objectForKey(key)) return false;
    return true;
}

// The keys of an entry made by addGeofences, in the record's own (sorted) order, so that one
// pass over a definition finds them all and the entry is built by appending. The binding reads
// definitions in this shape already (NativeWidgetSpecJSI): those mostly arrive as entries.
constexpr const char* kEntryKeys[] = {"identifier", "latitude", "longitude", "notifyOnEntry", "notifyOnExit", "radius"};
constexpr std::size_t kNotifyOnEntry = 3;
constexpr std::size_t kNotifyOnExit = 4;

// Points `found` at the definition's value for each entry key it holds; false when one of the
// four required keys is absent.
bool findEntryKeys(const Record& definition, const Value* (&found)[std::size(kEntryKeys)]) {
    std::size_t k = 0;
    for (auto it = definition.begin(); it != definition.end() && k < std::size(kEntryKeys); ++it) {
        int order = 0;
        while (k < std::size(kEntryKeys) && (order = it->first.compare(kEntryKeys[k])) > 0) ++k;
        if (k < std::size(kEntryKeys) && order == 0) found[k++] = &it->second;
    }
    for (std::size_t required : {0, 1, 2, 5})
        if (!found[required]) return false;
    return true;
}

std::string identifierText(const Value& identifier) {
    return identifier.isText() ? identifier.text() : identifier.description();
}

// Runs when the program loads, before main: the class-level load.
const struct Loader {
    Loader() { RCTNativeWidget::load(); }
} loader;

}  // namespace

void RCTNativeWidget::load() {
    jsruntime::ModuleRegistry::registerModuleClass(className, [] { return std::make_shared<RCTNativeWidget>(); });
}

RCTNativeWidget::RCTNativeWidget()
    : liveTimer_(std::make_shared<LiveTimer>()), locationManager_(LocationManagerModule::shared()) {}

RCTNativeWidget::~RCTNativeWidget() = default;

std::shared_ptr<jsruntime::TurboModule> RCTNativeWidget::getTurboModule(const jsruntime::TurboModule::InitParams& params) {
    return std::make_shared<NativeWidgetSpecJSI>(params);
}

void RCTNativeWidget::signIn() {}
void RCTNativeWidget::signOut() {}
void RCTNativeWidget::setSettings(bool) {}
void RCTNativeWidget::hideNotificationWidget() {}
void RCTNativeWidget::runApp() {}
void RCTNativeWidget::launchOrBringAppToTop() {}

void RCTNativeWidget::checkToMigrate(Resolve resolve, Reject) { resolve(Value()); }
void RCTNativeWidget::clearAllPrefs(Resolve resolve, Reject) { resolve(Value()); }
void RCTNativeWidget::getTimer(Resolve resolve, Reject) { resolve(Value()); }
void RCTNativeWidget::getInitialWidgetAction(Resolve resolve, Reject) { resolve(Value()); }

void RCTNativeWidget::updateWidget(double timerStart, double breakStart, double breakLength, const std::string&,
                                   const foundation::List&, bool) {
    liveTimer_->updateWidget(timerStart, breakStart, breakLength);
}

void RCTNativeWidget::stopWidget() { liveTimer_->stopWidget(); }

std::int64_t RCTNativeWidget::delayNanoseconds(double delay) {
    const double nanoseconds = delay * 1'000'000.0;
    if (std::isnan(nanoseconds)) return 0;
    // 2^63 is the first double beyond the range; -2^63 is the range's own lower bound.
    if (nanoseconds >= 9223372036854775808.0) return INT64_MAX;
    if (nanoseconds <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<std::int64_t>(nanoseconds);
}

void RCTNativeWidget::setTimeout(double delay, jsruntime::RCTResponseSenderBlock callback) {
    dispatch::main().after(delayNanoseconds(delay), [callback = std::move(callback)]() mutable {
        if (callback) callback({});
        callback = nullptr;
    });
}

void RCTNativeWidget::isAutoDateTimeEnabled(Resolve, Reject reject) {
    reject("UNSUPPORTED", "UNSUPPORTED", foundation::Error::make("Corvela", 100));
}

void RCTNativeWidget::initLocation(Resolve resolve, Reject) { resolve(Value(locationManager_->initialize())); }

void RCTNativeWidget::addGeofence(const JS::NativeWidget::GeofenceParams& geofence, Resolve resolve, Reject reject) {
    addGeofenceDefinition(geofence.object(), resolve, reject);
}

void RCTNativeWidget::addGeofence(const Value& geofence, Resolve resolve, Reject reject) {
    addGeofenceDefinition(geofence, resolve, reject);
}

void RCTNativeWidget::addGeofenceDefinition(const Value& definition, const Resolve& resolve, const Reject& reject) {
    if (definition.isNull()) {
        reject(kInvalidParams, "Missing required geofence parameters", nullptr);
        return;
    }
    // The presence checks are guarded too: a value that is not a record cannot answer them.
    try {
        if (!hasRequiredKeys(definition)) {
            reject(kInvalidParams, "Missing required geofence parameters", nullptr);
            return;
        }
        const std::string identifier = identifierText(*definition.objectForKey("identifier"));
        const double latitude = definition.objectForKey("latitude")->doubleValue();
        const double longitude = definition.objectForKey("longitude")->doubleValue();
        const double radius = definition.objectForKey("radius")->doubleValue();
        const auto entry = definition.objectForKey("notifyOnEntry");
        const auto exit = definition.objectForKey("notifyOnExit");
        const bool notifyOnEntry = entry && entry->boolValue();
        const bool notifyOnExit = exit && exit->boolValue();

        std::shared_ptr<foundation::Error> error;
        locationManager_->addGeofenceWithIdentifier(identifier, latitude, longitude, radius, notifyOnEntry,
                                                    notifyOnExit, &error);
        settleAdd(error, resolve, reject);
    } catch (const foundation::PlatformException& e) {
        reject(kGeofenceError, e.reason(), nullptr);
    }
}

void RCTNativeWidget::addGeofences(const Value& geofences, Resolve resolve, Reject reject) {
    std::size_t count = 0;
    if (geofences.isList()) count = geofences.asList().size();
    if (geofences.isRecord()) count = geofences.asRecord().size();
    if (!geofences.isNull() && !geofences.isList() && !geofences.isRecord()) {
        // Only collections have a count; anything else is refused as the platform would refuse it.
        reject(kGeofenceError, foundation::PlatformException::unrecognizedSelector(geofences.kindName(), "count").reason(),
               nullptr);
        return;
    }
    if (count == 0) {
        reject(kInvalidParams, "Geofences array cannot be empty", nullptr);
        return;
    }
    try {
        // A record has a count but no elements by index: that raises, and is caught below.
        const foundation::List& definitions = geofences.asList();
        // Mostly every definition is already its entry: the list itself is handed on then, and
        // a list of its own is made only from the first definition that is not.
        foundation::List entries;
        bool handedOn = true;
        for (std::size_t i = 0; i < count; ++i) {
            const Value& definition = definitions[i];
            // Only a record answers the presence checks; anything else raises as it would there.
            if (!definition.isRecord()) hasRequiredKeys(definition);
            const Record& keys = definition.asRecord();
            const Value* found[std::size(kEntryKeys)] = {};
            if (!findEntryKeys(keys, found)) {
                reject(kInvalidParams, "Missing required geofence parameters for geofence at index " + std::to_string(i),
                       nullptr);
                return;
            }
            // A definition of exactly the entry's keys is already the entry: it is shared, not rebuilt.
            if (keys.size() == std::size(kEntryKeys) && found[kNotifyOnEntry] && found[kNotifyOnExit]) {
                if (!handedOn) entries.push_back(definition);
                continue;
            }
            if (handedOn) {
                handedOn = false;
                entries.reserve(count);
                entries.assign(definitions.begin(), definitions.begin() + static_cast<std::ptrdiff_t>(i));
            }
            Record entry;
            for (std::size_t k = 0; k < std::size(kEntryKeys); ++k)
                entry.emplace_hint(entry.end(), kEntryKeys[k], found[k] ? *found[k] : Value(true));
            entries.emplace_back(std::move(entry));
        }
        std::shared_ptr<foundation::Error> error;
        locationManager_->addGeofencesWithGeofences(handedOn ? definitions : entries, &error);
        settleAdd(error, resolve, reject);
    } catch (const foundation::PlatformException& e) {
        reject(kGeofenceError, e.reason(), nullptr);
    }
}

void RCTNativeWidget::removeGeofence(const std::string& identifier, Resolve resolve, Reject) {
    locationManager_->removeGeofenceWithIdentifier(identifier);
    resolve(Value(true));
}

void RCTNativeWidget::removeAllGeofences(Resolve resolve, Reject) {
    locationManager_->removeAllGeofences();
    resolve(Value(true));
}

void RCTNativeWidget::getGeofences(Resolve resolve, Reject) { resolve(Value(locationManager_->getGeofences())); }

void RCTNativeWidget::endGeofenceBackgroundTask(double taskId, Resolve resolve, Reject) {
    locationManager_->endGeofenceBackgroundTaskWithTaskId(taskId);
    resolve(Value(true));
}

void RCTNativeWidget::addListener(const std::string& eventName) {
    RCTEventEmitter::addListener(eventName);
    if (eventName == onGeofence) setupGeofenceEventHandler();
}

void RCTNativeWidget::removeListeners(double count) { RCTEventEmitter::removeListeners(count); }

void RCTNativeWidget::setupGeofenceEventHandler() {
    locationManager_->setGeofenceEventHandler([weak = weak_from_this()](const Value& event) {
        // Nothing else happens on the event queue: the module is looked at on the main thread.
        dispatch::main().async([weak, event] {
            if (auto module = weak.lock()) {
                module->sendEventWithName(onGeofence, event);
            } else {
                foundation::SystemLog::write("⚠️ Geofence event dropped");
            }
        });
    });
}

}  // namespace corvela
