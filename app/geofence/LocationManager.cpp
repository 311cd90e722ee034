#include "app/geofence/LocationManager.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string_view>
#include <typeinfo>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/StandardStreams.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/UserDefaults.h"

namespace corvela {
namespace {

using corelocation::CLAuthorizationStatus;
using corelocation::CLCircularRegion;
using foundation::List;
using foundation::Record;
using foundation::SystemLog;
using foundation::Value;

bool isGranted(CLAuthorizationStatus status) {
    return status == CLAuthorizationStatus::authorizedAlways || status == CLAuthorizationStatus::authorizedWhenInUse;
}

// A number that the entry holds under `key`, read as a double; none when absent or not a number.
std::optional<double> numberFor(const Record& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->second.isNumber()) return std::nullopt;
    return it->second.doubleValue();
}

// A flag: a number gives its truth value; absent, or of another kind, gives true.
bool flagFor(const Record& entry, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || !it->second.isNumber()) return true;
    return it->second.boolValue();
}

std::shared_ptr<CLCircularRegion> makeRegion(const std::string& identifier, double latitude, double longitude,
                                             double radius) {
    return std::make_shared<CLCircularRegion>(corelocation::CLLocationCoordinate2D{latitude, longitude}, radius,
                                              identifier);
}

// The region an entry describes (a definition given to addGeofences, or a stored entry): none,
// at the first of "latitude", "longitude", "radius" that is absent or not a number. The flags
// default to true.
std::shared_ptr<const CLCircularRegion> regionFromEntry(const std::string& identifier, const Record& entry) {
    const auto latitude = numberFor(entry, "latitude");
    if (!latitude) return nullptr;
    const auto longitude = numberFor(entry, "longitude");
    if (!longitude) return nullptr;
    const auto radius = numberFor(entry, "radius");
    if (!radius) return nullptr;
    auto region = makeRegion(identifier, *latitude, *longitude, *radius);
    region->setNotifyOnEntry(flagFor(entry, "notifyOnEntry"));
    region->setNotifyOnExit(flagFor(entry, "notifyOnExit"));
    return region;
}

Value storedEntry(const CLCircularRegion& region) {
    // Built in key order, each entry placed at the end: no search and no copy of a list of pairs.
    Record entry;
    entry.emplace_hint(entry.end(), "latitude", region.center().latitude);
    entry.emplace_hint(entry.end(), "longitude", region.center().longitude);
    entry.emplace_hint(entry.end(), "notifyOnEntry", region.notifyOnEntry());
    entry.emplace_hint(entry.end(), "notifyOnExit", region.notifyOnExit());
    entry.emplace_hint(entry.end(), "radius", region.radius());
    return Value(std::move(entry));
}

// The stored entries of a list of regions, built a chunk at a time by whichever thread takes the
// next chunk first: the thread that adds the list, while the main thread starts monitoring the
// regions, then the main thread as well, which waits for the chunks still being built elsewhere.
class EntryBuild {
public:
    explicit EntryBuild(std::vector<std::shared_ptr<const CLCircularRegion>> regions)
        : regions_(std::move(regions)), entries_(regions_.size()), chunks_((regions_.size() + kChunk - 1) / kChunk) {}

    const std::vector<std::shared_ptr<const CLCircularRegion>>& regions() const { return regions_; }

    // Builds chunks until none is left to take; any thread.
    void help() {
        for (std::size_t chunk; (chunk = next_.fetch_add(1)) < chunks_;) {
            bool built = true;
            try {
                for (std::size_t i = chunk * kChunk; i < std::min(regions_.size(), (chunk + 1) * kChunk); ++i)
                    entries_[i] = storedEntry(*regions_[i]);
            } catch (const std::exception&) {
                built = false;
            }
            std::lock_guard lock(mutex_);
            failed_ = failed_ || !built;
            if (++done_ == chunks_) finished_.notify_all();
        }
    }

    // Helps, then waits for the rest: the entries, by region, or none when one failed to build.
    const std::vector<Value>* finish() {
        help();
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [this] { return done_ == chunks_; });
        return failed_ ? nullptr : &entries_;
    }

private:
    static constexpr std::size_t kChunk = 256;

    const std::vector<std::shared_ptr<const CLCircularRegion>> regions_;
    std::vector<Value> entries_;  // each written by the thread that took its chunk
    const std::size_t chunks_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable finished_;
    std::size_t done_ = 0;  // chunks built; guarded by mutex_
    bool failed_ = false;   // guarded by mutex_
};

// The stored table cannot be saved: the user defaults refused the value or the disk refused the
// file. Saving reports nothing to anyone, so the table simply stays as it was.
void store(Record table) {
    try {
        foundation::UserDefaults::standardUserDefaults()->setObject(Value(std::move(table)),
                                                                   LocationManager::savedGeofencesKey);
    } catch (const std::exception&) {
    }
}

// Truncation toward zero; none when the double has no signed 64-bit value.
std::optional<std::int64_t> toInt64(double d) {
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(d);
}

// Saturating, for a clock difference that may be absurd when a fix carries a wild timestamp.
std::int64_t truncateToInt64(double d) {
    if (std::isnan(d)) return 0;
    if (auto value = toInt64(d)) return *value;
    return d > 0 ? INT64_MAX : INT64_MIN;
}

double secondsSince1970(std::chrono::system_clock::time_point t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// The location of an event as its record carries it: the fix's values, or the region's centre
// with the integer fallbacks.
struct EventPlace {
    bool fromFix = false;
    double latitude = 0, longitude = 0, altitude = 0, accuracy = 0, bearing = 0, speed = 0;
    std::int64_t age = 0;

    bool sameAs(const EventPlace& other) const {
        // Bit for bit: -0.0 and 0.0 are different values to the script, and NaN is never reused.
        const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
        return fromFix == other.fromFix && same(latitude, other.latitude) && same(longitude, other.longitude) &&
               same(altitude, other.altitude) && same(accuracy, other.accuracy) && same(bearing, other.bearing) &&
               same(speed, other.speed) && age == other.age;
    }
};

const std::string kBackgroundTaskIdKey = "backgroundTaskId";  // longer than a text held in place

// The background task of one event, shared by handleRegionEvent and the task's expiry handler:
// the identifier is written once the task has begun and read by the expiry handler on the main
// thread. It also holds the application for that handler.
struct BackgroundTaskCell {
    explicit BackgroundTaskCell(std::shared_ptr<const uikit::UIApplication> app) : application(std::move(app)) {}
    const std::shared_ptr<const uikit::UIApplication> application;
    std::atomic<uikit::UIBackgroundTaskIdentifier> taskId{uikit::UIBackgroundTaskInvalid};
};

// The line of an entry, an exit or a start of monitoring, made in a buffer kept per thread: one
// is written for every event, and one for every region of a long list added at once.
// On the main thread, the lines of one turn of the main queue (a fix crossing many boundaries
// reports them in turns) are held and go out together once the main queue reaches the release
// posted with the first: one system call for the turn rather than one per line.
void writeRegionLine(std::string_view prefix, const std::string& identifier) {
    if (dispatch::isMainThread()) {
        static bool holding = false;  // main thread
        if (!holding) {
            holding = true;
            foundation::StandardStreams::hold();
            dispatch::main().async([] {
                holding = false;
                foundation::StandardStreams::release();
            });
        }
    }
    thread_local std::string line;
    line.assign(prefix);
    line += identifier;
    SystemLog::write(line);
}

Value buildLocationRecord(const EventPlace& p) {
    Record place;  // in key order
    if (p.fromFix) {
        place.emplace_hint(place.end(), "accuracy", p.accuracy);
        place.emplace_hint(place.end(), "age", p.age);
        place.emplace_hint(place.end(), "altitude", p.altitude);
        place.emplace_hint(place.end(), "bearing", p.bearing);
        place.emplace_hint(place.end(), "latitude", p.latitude);
        place.emplace_hint(place.end(), "longitude", p.longitude);
        place.emplace_hint(place.end(), "speed", p.speed);
    } else {
        place.emplace_hint(place.end(), "accuracy", std::int64_t{-1});
        place.emplace_hint(place.end(), "age", std::int64_t{0});
        place.emplace_hint(place.end(), "altitude", std::int64_t{0});
        place.emplace_hint(place.end(), "bearing", std::int64_t{-1});
        place.emplace_hint(place.end(), "latitude", p.latitude);
        place.emplace_hint(place.end(), "longitude", p.longitude);
        place.emplace_hint(place.end(), "speed", std::int64_t{-1});
    }
    return Value(std::move(place));
}

// The events of one fix that crosses many boundaries carry the same location, and mostly the
// same age: they share one immutable record instead of each building its own. Per thread, since
// callbacks may come on any thread in tests.
Value locationRecord(const EventPlace& place) {
    thread_local std::optional<std::pair<EventPlace, Value>> last;
    if (!last || !last->first.sameAs(place)) last.emplace(place, buildLocationRecord(place));
    return last->second;
}

}  // namespace

std::shared_ptr<LocationManager> LocationManager::shared() {
    static auto* instance = new std::shared_ptr<LocationManager>(create());  // never released
    return *instance;
}

std::shared_ptr<LocationManager> LocationManager::create() {
    auto manager = std::make_shared<LocationManager>(ConstructionKey{});
    manager->configureLocationManager();
    return manager;
}

LocationManager::LocationManager(ConstructionKey)
    : locationManager_(corelocation::CLLocationManager::create()),
      eventQueue_(std::make_shared<dispatch::SerialQueue>(eventQueueLabel)) {}

LocationManager::~LocationManager() = default;

void LocationManager::runOnMainThread(std::function<void(LocationManager&)> work) {
    if (dispatch::isMainThread()) {
        work(*this);
        return;
    }
    dispatch::main().async([self = shared_from_this(), work = std::move(work)] { work(*self); });
}

void LocationManager::configureLocationManager() {
    runOnMainThread([](LocationManager& self) {
        self.locationManager_->setDelegate(self.weak_from_this());
        self.locationManager_->setDesiredAccuracy(corelocation::kCLLocationAccuracyBest);
        self.initialize();
    });
}

bool LocationManager::initialize() {
    switch (locationManager_->authorizationStatus()) {
        case CLAuthorizationStatus::restricted:
        case CLAuthorizationStatus::denied:
            SystemLog::write("⚠️ LocationManager: location authorization denied/restricted");
            return false;
        case CLAuthorizationStatus::authorizedWhenInUse:
            SystemLog::write(
                "⚠️ LocationManager: only WhenInUse granted — background geofence events won't fire until Always is "
                "granted");
            restoreGeofences();
            return true;
        case CLAuthorizationStatus::authorizedAlways:
            restoreGeofences();
            return true;
        default:
            return false;
    }
}

std::optional<GeofenceError> LocationManager::checkAccess() const {
    if (!isGranted(locationManager_->authorizationStatus())) return GeofenceError::permissionDenied;
    if (!corelocation::CLLocationManager::isMonitoringAvailableForClass(typeid(CLCircularRegion)))
        return GeofenceError::monitoringUnavailable;
    return std::nullopt;
}

std::optional<GeofenceError> LocationManager::addGeofence(const std::string& identifier, double latitude,
                                                          double longitude, double radius, bool notifyOnEntry,
                                                          bool notifyOnExit) {
    if (auto error = checkAccess()) return error;
    auto built = makeRegion(identifier, latitude, longitude, radius);
    built->setNotifyOnEntry(notifyOnEntry);
    built->setNotifyOnExit(notifyOnExit);
    std::shared_ptr<const CLCircularRegion> region = std::move(built);
    runOnMainThread([region](LocationManager& self) {
        self.geofences_.insert_or_assign(region->identifier(), Geofence{region, std::nullopt});
        self.locationManager_->startMonitoringForRegion(region);
        self.saveChange(TableChange::storing({region}));
    });
    return std::nullopt;
}

std::optional<GeofenceError> LocationManager::addGeofences(const List& geofences) {
    if (auto error = checkAccess()) return error;
    std::vector<std::shared_ptr<const CLCircularRegion>> regions;
    regions.reserve(geofences.size());
    for (const Value& definition : geofences) {
        // An entry that is not a record has no identifier to read: skipped like one without.
        if (!definition.isRecord()) continue;
        const Record& entry = definition.asRecord();
        const auto identifier = entry.find("identifier");
        if (identifier == entry.end() || !identifier->second.isText()) continue;
        if (auto region = regionFromEntry(identifier->second.text(), entry)) regions.push_back(std::move(region));
    }
    // Their stored entries are built here while the main thread starts monitoring them, and then
    // there too: the save only gathers them.
    auto build = std::make_shared<EntryBuild>(std::move(regions));
    runOnMainThread([build](LocationManager& self) {
        const auto& regions = build->regions();
        std::vector<std::map<std::string, Geofence>::iterator> placed;
        placed.reserve(regions.size());
        for (const auto& region : regions) {
            placed.push_back(self.geofences_.insert_or_assign(region->identifier(), Geofence{region, std::nullopt}).first);
            self.locationManager_->startMonitoringForRegion(region);
        }
        if (const std::vector<Value>* stored = build->finish())
            for (std::size_t i = 0; i < regions.size(); ++i)
                // A later region of the list with the same identifier replaced this one.
                if (placed[i]->second.region == regions[i]) placed[i]->second.stored = (*stored)[i];
        self.saveChange(TableChange::storing(regions));
    });
    build->help();  // nothing is left when the work above ran at once, on the main thread
    return std::nullopt;
}

void LocationManager::removeGeofence(const std::string& identifier) {
    runOnMainThread([identifier](LocationManager& self) {
        for (const auto& region : self.locationManager_->monitoredRegions())
            if (region->identifier() == identifier) self.locationManager_->stopMonitoringForRegion(region);
        self.geofences_.erase(identifier);
        self.saveChange(TableChange::removing(identifier));
    });
}

void LocationManager::removeAllGeofences() {
    runOnMainThread([](LocationManager& self) {
        for (const auto& region : self.locationManager_->monitoredRegions())
            self.locationManager_->stopMonitoringForRegion(region);
        self.geofences_.clear();
        self.saveChange(TableChange::removingAll());
    });
}

std::vector<std::string> LocationManager::getGeofences() {
    const auto read = [this] {
        std::vector<std::string> identifiers;
        identifiers.reserve(geofences_.size());
        for (const auto& entry : geofences_) identifiers.push_back(entry.first);
        return identifiers;
    };
    if (dispatch::isMainThread()) return read();
    std::vector<std::string> identifiers;
    dispatch::main().sync([&] { identifiers = read(); });
    return identifiers;
}

void LocationManager::setGeofenceEventHandler(EventHandler handler) {
    eventQueue_->async([self = shared_from_this(), handler = std::move(handler)]() mutable {
        self->eventHandler_ = std::move(handler);
        std::deque<Value> taken;
        taken.swap(self->pendingEvents_);
        for (const Value& event : taken) self->eventHandler_(event);
    });
}

void LocationManager::endGeofenceBackgroundTask(double taskId) {
    const auto identifier = toInt64(taskId);
    // No task has such a number; the script is answered the same either way.
    if (!identifier) return;
    const auto application = sharedApplicationIfAvailable();
    if (!application) return;
    if (*identifier == uikit::UIBackgroundTaskInvalid) return;
    application->endBackgroundTask(*identifier);
}

void LocationManager::locationManagerDidEnterRegion(corelocation::CLLocationManager& manager,
                                                    const std::shared_ptr<const corelocation::CLRegion>& region) {
    const auto circle = std::dynamic_pointer_cast<const CLCircularRegion>(region);
    if (!circle) return;
    writeRegionLine("📍 didEnterRegion: ", circle->identifier());
    handleRegionEvent(circle->identifier(), "ENTER", *circle, manager.location());
}

void LocationManager::locationManagerDidExitRegion(corelocation::CLLocationManager& manager,
                                                   const std::shared_ptr<const corelocation::CLRegion>& region) {
    const auto circle = std::dynamic_pointer_cast<const CLCircularRegion>(region);
    if (!circle) return;
    writeRegionLine("📍 didExitRegion: ", circle->identifier());
    handleRegionEvent(circle->identifier(), "EXIT", *circle, manager.location());
}

void LocationManager::locationManagerDidStartMonitoringForRegion(
    corelocation::CLLocationManager&, const std::shared_ptr<const corelocation::CLRegion>& region) {
    static const std::string nil = "<nil>";
    writeRegionLine("📍 didStartMonitoringFor: ", region ? region->identifier() : nil);
}

void LocationManager::locationManagerMonitoringDidFailForRegion(
    corelocation::CLLocationManager&, const std::shared_ptr<const corelocation::CLRegion>& region,
    const std::shared_ptr<const foundation::Error>& error) {
    SystemLog::write("⚠️ monitoringDidFailFor " + (region ? region->identifier() : std::string("<nil>")) + ": " +
                     (error ? error->localizedDescription() : std::string("(null)")));
}

void LocationManager::locationManagerDidFailWithError(corelocation::CLLocationManager&,
                                                      const std::shared_ptr<const foundation::Error>& error) {
    SystemLog::write("⚠️ Location manager error: " + (error ? error->localizedDescription() : std::string("(null)")));
}

void LocationManager::locationManagerDidChangeAuthorization(corelocation::CLLocationManager& manager) {
    SystemLog::write("📍 authorizationStatus changed: " +
                     std::to_string(static_cast<std::int32_t>(manager.authorizationStatus())));
    if (isGranted(manager.authorizationStatus())) restoreGeofences();
}

void LocationManager::handleRegionEvent(const std::string& identifier, const std::string& action,
                                        const CLCircularRegion& region,
                                        const std::shared_ptr<const corelocation::CLLocation>& location) {
    uikit::UIBackgroundTaskIdentifier taskId = uikit::UIBackgroundTaskInvalid;
    if (auto application = sharedApplicationIfAvailable()) {
        auto cell = std::make_shared<BackgroundTaskCell>(std::move(application));
        taskId = cell->application->beginBackgroundTaskWithExpirationHandler([cell] {
            SystemLog::write("⚠️ Background Task Expired!");
            cell->application->endBackgroundTask(cell->taskId.load());
            cell->taskId.store(uikit::UIBackgroundTaskInvalid);
        });
        cell->taskId.store(taskId);
    }

    const double nowMs = secondsSince1970(std::chrono::system_clock::now()) * 1000;
    EventPlace place;
    if (location) {
        place = EventPlace{true,
                           location->coordinate().latitude,
                           location->coordinate().longitude,
                           location->altitude(),
                           location->horizontalAccuracy(),
                           location->course(),
                           location->speed(),
                           truncateToInt64(nowMs - secondsSince1970(location->timestamp()) * 1000)};
    } else {
        place = EventPlace{false, region.center().latitude, region.center().longitude, 0, -1, -1, -1, 0};
    }

    // Keys placed in their order at the end of the record: no search, and each text made once.
    Record event;
    event.emplace_hint(event.end(), "action", action);
    event.emplace_hint(event.end(), kBackgroundTaskIdKey, std::int64_t{taskId});
    event.emplace_hint(event.end(), "identifier", identifier);
    event.emplace_hint(event.end(), "location", locationRecord(place));
    event.emplace_hint(event.end(), "timestamp", truncateToInt64(nowMs));

    eventQueue_->async([self = shared_from_this(), event = Value(std::move(event))] { self->deliverOrBufferEvent(event); });
}

void LocationManager::deliverOrBufferEvent(const Value& event) {
    if (eventHandler_) {
        eventHandler_(event);
        return;
    }
    if (static_cast<std::int64_t>(pendingEvents_.size()) >= maxPendingEvents) pendingEvents_.pop_front();
    pendingEvents_.push_back(event);
}

std::shared_ptr<const uikit::UIApplication> LocationManager::sharedApplicationIfAvailable() {
    static const std::string keyPath = "sharedApplication";  // made once: it is asked for every event
    return uikit::UIApplication::valueForKeyPath(keyPath).objectAs<uikit::UIApplication>();
}

void LocationManager::saveGeofences() {
    Record table;
    for (auto& [identifier, geofence] : geofences_) {
        if (!geofence.stored) geofence.stored = storedEntry(*geofence.region);
        table.emplace_hint(table.end(), identifier, *geofence.stored);
    }
    store(std::move(table));
}

void LocationManager::saveChange(const TableChange& change) {
    if (restoreHasRun_) {
        saveGeofences();
        return;
    }
    // Without a restore the table holds only what this run added: writing it whole would drop
    // every stored geofence (a launch without location access followed by one removal would
    // erase them all). Apply the change to the stored table instead.
    Record table;
    if (!change.removedAll) {
        const auto stored = foundation::UserDefaults::standardUserDefaults()->objectForKey(savedGeofencesKey);
        if (stored && stored->isRecord()) table = stored->asRecord();
    }
    if (change.removed) table.erase(*change.removed);
    for (const auto& region : change.stored) table.insert_or_assign(region->identifier(), storedEntry(*region));
    store(std::move(table));
}

void LocationManager::restoreGeofences() {
    runOnMainThread([](LocationManager& self) { self.restoreOnMainThread(); });
}

void LocationManager::restoreOnMainThread() {
    restoreHasRun_ = true;
    // The stored value is shared, not copied: a table of many regions is read once.
    const auto value = foundation::UserDefaults::standardUserDefaults()->objectForKey(savedGeofencesKey);
    if (!value || !value->isRecord()) return;
    const Record* stored = &value->asRecord();
    for (const auto& entry : *stored)
        if (!entry.second.isRecord()) return;

    // The identifiers monitored before any region is started, in order: the stored table comes in
    // the same order, so they are walked alongside it rather than copied into a set. They point
    // into the regions that `monitoredRegions` holds.
    const auto monitoredRegions = locationManager_->monitoredRegions();
    std::vector<std::string_view> monitored;
    monitored.reserve(monitoredRegions.size());
    for (const auto& region : monitoredRegions) monitored.push_back(region->identifier());
    if (!std::is_sorted(monitored.begin(), monitored.end())) std::sort(monitored.begin(), monitored.end());
    auto next = monitored.begin();

    geofences_.clear();
    for (const auto& [identifier, value] : *stored) {
        const auto region = regionFromEntry(identifier, value.asRecord());
        if (!region) continue;
        // In order, into an empty table: each goes in at the end.
        geofences_.insert_or_assign(geofences_.end(), identifier, Geofence{region, std::nullopt});
        while (next != monitored.end() && *next < identifier) ++next;
        if (next == monitored.end() || *next != identifier) locationManager_->startMonitoringForRegion(region);
    }
}

}  // namespace corvela
