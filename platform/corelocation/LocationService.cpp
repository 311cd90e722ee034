#include "platform/corelocation/LocationService.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/corelocation/CLBeaconRegion.h"
#include "platform/corelocation/CLCircularRegion.h"
#include "platform/corelocation/CLLocationManager.h"
#include "platform/corelocation/LocationStateFile.h"
#include "platform/foundation/StateFolder.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/WriteBehind.h"

namespace corelocation {
namespace {

constexpr std::size_t kDefaultRegionLimit = 20;
constexpr const char* kErrorDomain = "kCLErrorDomain";
constexpr std::int64_t kErrorLocationUnknown = 0;
constexpr std::int64_t kErrorRegionMonitoringFailure = 5;

struct Monitored {
    std::shared_ptr<const CLRegion> region;
    bool inside = false;  // circular regions only: the side of the boundary the last fix was on
};

struct State {
    std::mutex mutex;
    // Read without the lock: the app asks for it on any thread, often.
    std::atomic<std::int32_t> authorization{0};
    std::atomic<bool> available{true};
    std::size_t regionLimit = kDefaultRegionLimit;
    std::map<std::string, Monitored> regions;
    std::shared_ptr<const CLLocation> fix;
    std::vector<std::weak_ptr<CLLocationManager>> clients;
    std::vector<std::string> journal;
    // Where this launch's state is kept: fixed at load, so that a write still pending when the
    // device switches folders lands where it belongs.
    std::optional<std::string> statePath;
    // Writes the state file behind the changes; none without a state folder. Replaced only
    // outside the lock: its snapshot takes the lock.
    std::shared_ptr<foundation::WriteBehind> writer;
};

// Caller holds the lock (or owns `s` alone).
void load(State& s) {
    s.statePath = foundation::StateFolder::pathFor("location/state.json");
    s.authorization = static_cast<std::int32_t>(CLAuthorizationStatus::notDetermined);
    s.regions.clear();
    if (!s.statePath) return;
    foundation::AtomicFile(*s.statePath, "LocationService")
        .read(
            [&s](const std::string& bytes) {
                LocationStateFile file = LocationStateFile::decode(bytes);
                std::map<std::string, Monitored> regions;
                // The file lists its regions by identifier: each goes in at the end.
                for (auto& region : file.regions) {
                    const std::string& identifier = region->identifier();
                    regions.insert_or_assign(regions.end(), identifier, Monitored{std::move(region), false});
                }
                s.authorization = file.authorization;
                s.regions = std::move(regions);
            },
            "starting with no regions and location authorization reset to not determined");
}

// The whole state file as the service stands now; runs on the writer's thread.
std::string snapshot(State& s) {
    std::vector<std::shared_ptr<const CLRegion>> regions;
    std::int32_t authorization;
    {
        std::lock_guard lock(s.mutex);
        regions.reserve(s.regions.size());
        for (const auto& entry : s.regions) regions.push_back(entry.second.region);
        authorization = s.authorization.load();
    }
    return LocationStateFile::encode(authorization, regions);
}

// Caller holds the lock. A burst of changes (a long list of regions started one by one) is one
// write, off the caller's thread.
void persist(State& s) {
    if (s.writer) s.writer->changed();
}

// The writer for the state path, made once per path.
void attachWriter(State& s) {
    std::shared_ptr<foundation::WriteBehind> old;
    std::optional<std::string> path;
    {
        std::lock_guard lock(s.mutex);
        if (s.writer && s.statePath && s.writer->file().path() == *s.statePath) return;
        old = std::move(s.writer);
        path = s.statePath;
    }
    old.reset();  // its pending writes land first
    if (!path) return;
    auto fresh = std::make_shared<foundation::WriteBehind>(foundation::AtomicFile(*path, "LocationService"),
                                                           [&s] { return snapshot(s); });
    std::lock_guard lock(s.mutex);
    s.writer = std::move(fresh);
}

// The service's state, made and read from the state folder at its first use. `made`, when given,
// tells whether this call was that first use.
State& state(bool* made = nullptr) {
    static State* s = nullptr;
    static std::once_flag once;
    bool mine = false;
    std::call_once(once, [&mine] {
        s = new State;  // used by posted work that may still run while the process exits
        load(*s);
        attachWriter(*s);
        mine = true;
    });
    if (made) *made = mine;
    return *s;
}

using Callback = std::function<void(CLLocationManager&, CLLocationManagerDelegate&)>;

// Callbacks wait here in the order the service made them and go to the main queue a few at a
// time: a fix that crosses thousands of boundaries then leaves the main thread free, between
// turns, for the work those callbacks set off (the app's events travel through the main queue
// too), instead of queueing every callback ahead of it and all the memory of every event at once.
struct Delivery {
    enum class Kind : unsigned char { callback, entered, exited, started };
    std::weak_ptr<CLLocationManager> client;
    // A boundary crossing or a start of monitoring, the bulk of the traffic, is kept without a
    // closure of its own.
    std::shared_ptr<const CLRegion> region;
    Kind kind = Kind::callback;
    Callback callback;  // anything else
};

Delivery::Kind crossingKind(bool entered) { return entered ? Delivery::Kind::entered : Delivery::Kind::exited; }

struct Outbox {
    std::mutex mutex;
    std::deque<Delivery> waiting;
    bool scheduled = false;  // a turn is posted to the main queue or running
};

constexpr std::size_t kCallbacksPerTurn = 64;

Outbox& outbox() {
    static Outbox* o = new Outbox;  // turns may still run while the process exits
    return *o;
}

// Main thread: delivers the next callbacks, then posts the next turn behind what the main queue
// holds by then. Takes them one by one rather than into a list of its own: an allocation that
// large would have the allocator sweep up every small block the other threads gave back.
void deliverTurn() {
    Outbox& o = outbox();
    for (std::size_t i = 0; i < kCallbacksPerTurn; ++i) {
        Delivery delivery;
        {
            std::lock_guard lock(o.mutex);
            if (o.waiting.empty()) break;
            delivery = std::move(o.waiting.front());
            o.waiting.pop_front();
        }
        const auto c = delivery.client.lock();
        if (!c) continue;
        const auto d = c->delegate();
        if (!d) continue;
        switch (delivery.kind) {
            case Delivery::Kind::callback: delivery.callback(*c, *d); break;
            case Delivery::Kind::entered: d->locationManagerDidEnterRegion(*c, delivery.region); break;
            case Delivery::Kind::exited: d->locationManagerDidExitRegion(*c, delivery.region); break;
            case Delivery::Kind::started: d->locationManagerDidStartMonitoringForRegion(*c, delivery.region); break;
        }
    }
    {
        std::lock_guard lock(o.mutex);
        if (o.waiting.empty()) {
            o.scheduled = false;
            return;
        }
    }
    dispatch::main().async(deliverTurn);
}

// Queues the deliveries `add` appends, in order.
template <class Add>
void enqueue(Add&& add) {
    Outbox& o = outbox();
    {
        std::lock_guard lock(o.mutex);
        add(o.waiting);
        if (o.scheduled || o.waiting.empty()) return;
        o.scheduled = true;
    }
    dispatch::main().async(deliverTurn);
}

void post(std::weak_ptr<CLLocationManager> client, Callback callback) {
    enqueue([&](std::deque<Delivery>& waiting) {
        waiting.push_back(Delivery{std::move(client), nullptr, Delivery::Kind::callback, std::move(callback)});
    });
}

// Caller holds no lock of the service.
void postCrossing(const std::vector<std::weak_ptr<CLLocationManager>>& clients,
                  const std::shared_ptr<const CLRegion>& region, bool entered) {
    enqueue([&](std::deque<Delivery>& waiting) {
        for (const auto& c : clients) waiting.push_back(Delivery{c, region, crossingKind(entered), nullptr});
    });
}

// Caller holds the lock.
std::vector<std::weak_ptr<CLLocationManager>> liveClients(State& s) {
    std::erase_if(s.clients, [](const auto& c) { return c.expired(); });
    return s.clients;
}

void postToAll(const std::vector<std::weak_ptr<CLLocationManager>>& clients, const Callback& callback) {
    for (const auto& c : clients) post(c, callback);
}

std::shared_ptr<const CLRegion> findRegion(State& s, const std::string& identifier) {
    const auto it = s.regions.find(identifier);
    return it == s.regions.end() ? nullptr : it->second.region;
}

bool reportCrossing(const std::string& identifier, bool entered) {
    State& s = state();
    std::shared_ptr<const CLRegion> region;
    std::vector<std::weak_ptr<CLLocationManager>> clients;
    {
        std::lock_guard lock(s.mutex);
        region = findRegion(s, identifier);
        if (!region) return false;
        clients = liveClients(s);
    }
    postCrossing(clients, region, entered);
    return true;
}

}  // namespace

void LocationService::reset() {
    bool made = false;
    state(&made);
    // A launch whose first use of the service is this reset has just read the folder.
    if (!made) {
        synchronize();
        {
            State& s = state();
            std::lock_guard lock(s.mutex);
            load(s);
        }
        attachWriter(state());
    }
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.available = true;
    s.regionLimit = kDefaultRegionLimit;
    s.fix.reset();
    s.journal.clear();
}

void LocationService::setAuthorizationStatus(CLAuthorizationStatus status) {
    State& s = state();
    std::vector<std::weak_ptr<CLLocationManager>> clients;
    {
        std::lock_guard lock(s.mutex);
        const auto raw = static_cast<std::int32_t>(status);
        if (s.authorization.exchange(raw) == raw) return;
        persist(s);
        clients = liveClients(s);
    }
    postToAll(clients, [](CLLocationManager& m, CLLocationManagerDelegate& d) { d.locationManagerDidChangeAuthorization(m); });
}

CLAuthorizationStatus LocationService::authorizationStatus() {
    return static_cast<CLAuthorizationStatus>(state().authorization.load());
}

void LocationService::setMonitoringAvailable(bool available) { state().available = available; }

bool LocationService::isMonitoringAvailable() { return state().available.load(); }

void LocationService::setRegionLimit(std::size_t limit) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.regionLimit = limit;
}

void LocationService::reportFix(const CLLocation& fix) {
    State& s = state();
    struct Crossing {
        std::shared_ptr<const CLCircularRegion> region;
        bool entered;
    };
    std::vector<Crossing> crossings;
    std::vector<std::weak_ptr<CLLocationManager>> clients;
    {
        std::lock_guard lock(s.mutex);
        s.fix = std::make_shared<const CLLocation>(fix);
        for (auto& [id, entry] : s.regions) {
            auto circle = std::dynamic_pointer_cast<const CLCircularRegion>(entry.region);
            if (!circle) continue;
            const bool inside = circle->containsCoordinate(fix.coordinate());
            if (inside == entry.inside) continue;
            entry.inside = inside;
            if (inside ? circle->notifyOnEntry() : circle->notifyOnExit())
                crossings.push_back({std::move(circle), inside});
        }
        clients = liveClients(s);
    }
    enqueue([&](std::deque<Delivery>& waiting) {
        for (const auto& crossing : crossings)
            for (const auto& c : clients)
                waiting.push_back(Delivery{c, crossing.region, crossingKind(crossing.entered), nullptr});
    });
}

void LocationService::clearFix() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.fix.reset();
}

bool LocationService::reportEnter(const std::string& identifier) { return reportCrossing(identifier, true); }

bool LocationService::reportExit(const std::string& identifier) { return reportCrossing(identifier, false); }

bool LocationService::reportMonitoringFailure(const std::optional<std::string>& identifier,
                                              const std::string& description) {
    State& s = state();
    std::shared_ptr<const CLRegion> region;
    std::vector<std::weak_ptr<CLLocationManager>> clients;
    {
        std::lock_guard lock(s.mutex);
        if (identifier) {
            region = findRegion(s, *identifier);
            if (!region) return false;
        }
        clients = liveClients(s);
    }
    std::shared_ptr<const foundation::Error> error =
        foundation::Error::withDescription(kErrorDomain, kErrorRegionMonitoringFailure, description);
    postToAll(clients, [region, error](CLLocationManager& m, CLLocationManagerDelegate& d) {
        d.locationManagerMonitoringDidFailForRegion(m, region, error);
    });
    return true;
}

void LocationService::reportError(const std::string& description) {
    State& s = state();
    std::vector<std::weak_ptr<CLLocationManager>> clients;
    {
        std::lock_guard lock(s.mutex);
        clients = liveClients(s);
    }
    std::shared_ptr<const foundation::Error> error =
        foundation::Error::withDescription(kErrorDomain, kErrorLocationUnknown, description);
    postToAll(clients, [error](CLLocationManager& m, CLLocationManagerDelegate& d) {
        d.locationManagerDidFailWithError(m, error);
    });
}

std::vector<std::string> LocationService::monitoringJournal() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.journal;
}

void LocationService::synchronize() {
    std::shared_ptr<foundation::WriteBehind> writer;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        writer = s.writer;
    }
    if (writer) writer->flush();
}

void LocationService::registerClient(const std::shared_ptr<CLLocationManager>& client) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    liveClients(s);
    s.clients.push_back(client);
}

std::shared_ptr<const CLLocation> LocationService::lastFix() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.fix;
}

std::vector<std::shared_ptr<const CLRegion>> LocationService::monitoredRegions() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    std::vector<std::shared_ptr<const CLRegion>> regions;
    regions.reserve(s.regions.size());
    for (const auto& entry : s.regions) regions.push_back(entry.second.region);
    return regions;
}

std::vector<std::string> LocationService::monitoredIdentifiers() {
    std::vector<std::string> identifiers;
    for (const auto& region : monitoredRegions()) identifiers.push_back(region->identifier());
    return identifiers;
}

void LocationService::startMonitoring(const std::shared_ptr<CLLocationManager>& client, const CLRegion& region) {
    std::shared_ptr<const CLRegion> own = region.copy();
    State& s = state();
    bool started = false;
    {
        std::lock_guard lock(s.mutex);
        s.journal.push_back("start " + own->identifier());
        const bool replaces = s.regions.contains(own->identifier());
        if (s.available && (replaces || s.regions.size() < s.regionLimit)) {
            bool inside = false;
            if (const auto* circle = dynamic_cast<const CLCircularRegion*>(own.get()); circle && s.fix)
                inside = circle->containsCoordinate(s.fix->coordinate());
            s.regions[own->identifier()] = Monitored{own, inside};
            persist(s);
            started = true;
        }
    }
    if (started) {
        enqueue([&](std::deque<Delivery>& waiting) {
            waiting.push_back(Delivery{client, std::move(own), Delivery::Kind::started, nullptr});
        });
    } else {
        std::shared_ptr<const foundation::Error> error = foundation::Error::make(kErrorDomain, kErrorRegionMonitoringFailure);
        post(client, [own, error](CLLocationManager& m, CLLocationManagerDelegate& d) {
            d.locationManagerMonitoringDidFailForRegion(m, own, error);
        });
    }
}

void LocationService::stopMonitoring(const std::string& identifier) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.journal.push_back("stop " + identifier);
    if (s.regions.erase(identifier) > 0) persist(s);
}

}  // namespace corelocation
