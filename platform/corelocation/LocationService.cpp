#include "platform/corelocation/LocationService.h"

#include <atomic>
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "platform/corelocation/CLBeaconRegion.h"
#include "platform/corelocation/CLCircularRegion.h"
#include "platform/corelocation/CLLocationManager.h"
#include "platform/foundation/StateFolder.h"
#include "platform/dispatch/MainQueue.h"
#include "platform/dispatch/SerialQueue.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/SystemLog.h"
#include "platform/foundation/WriteBehind.h"
#include "platform/foundation/UTF8.h"

namespace corelocation {
namespace {

using nlohmann::json;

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

// Doubles that JSON has no number for are kept as text, so a region with any radius survives.
json encodeDouble(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "+Infinity" : "-Infinity";
    return d;
}

double decodeDouble(const json& j) {
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) {
        const auto s = j.get<std::string>();
        if (s == "NaN") return std::nan("");
        if (s == "+Infinity") return INFINITY;
        if (s == "-Infinity") return -INFINITY;
    }
    throw std::invalid_argument("not a number");
}

// Whether nlohmann's writer takes `s` as a JSON string: strict UTF-8.
bool isUtf8(const std::string& s) {
    for (std::size_t i = 0, n = 0; i < s.size(); i += n) {
        const auto c = foundation::decodeUTF8(s, i, n);
        if (!c || (*c >= 0xD800 && *c < 0xE000)) return false;
    }
    return true;
}

// An identifier is any string of bytes the app gave (a lone surrogate included): one that JSON
// text cannot hold is kept as hexadecimal bytes, so that every identifier comes back unchanged.
void encodeIdentifier(json& region, const std::string& id) {
    if (isUtf8(id)) {
        region["identifier"] = id;
        return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : id) hex += {kHex[c >> 4], kHex[c & 0xF]};
    region["identifierBytes"] = hex;
}

std::string decodeIdentifier(const json& region) {
    if (!region.contains("identifierBytes")) return region.at("identifier").get<std::string>();
    const auto hex = region.at("identifierBytes").get<std::string>();
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd identifier bytes");
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::invalid_argument("bad identifier bytes");
    };
    std::string id;
    for (std::size_t i = 0; i < hex.size(); i += 2) id += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    return id;
}

json encodeState(std::int32_t authorization, const std::map<std::string, Monitored>& monitored) {
    json regions = json::array();
    for (const auto& [id, entry] : monitored) {
        if (const auto* circle = dynamic_cast<const CLCircularRegion*>(entry.region.get())) {
            json region = {{"kind", "circular"},
                               {"latitude", encodeDouble(circle->center().latitude)},
                               {"longitude", encodeDouble(circle->center().longitude)},
                               {"radius", encodeDouble(circle->radius())},
                               {"notifyOnEntry", circle->notifyOnEntry()},
                               {"notifyOnExit", circle->notifyOnExit()}};
            encodeIdentifier(region, id);
            regions.push_back(std::move(region));
        } else {
            json region = {{"kind", "beacon"}};
            encodeIdentifier(region, id);
            regions.push_back(std::move(region));
        }
    }
    return {{"authorization", authorization}, {"regions", regions}};
}

std::shared_ptr<const CLRegion> decodeRegion(const json& j) {
    const auto id = decodeIdentifier(j);
    if (j.at("kind") == "beacon") return std::make_shared<CLBeaconRegion>(id);
    auto circle = std::make_shared<CLCircularRegion>(
        CLLocationCoordinate2D{decodeDouble(j.at("latitude")), decodeDouble(j.at("longitude"))},
        decodeDouble(j.at("radius")), id);
    circle->setNotifyOnEntry(j.at("notifyOnEntry").get<bool>());
    circle->setNotifyOnExit(j.at("notifyOnExit").get<bool>());
    return circle;
}

// Caller holds the lock (or owns `s` alone).
void load(State& s) {
    s.statePath = foundation::StateFolder::pathFor("location/state.json");
    s.authorization = static_cast<std::int32_t>(CLAuthorizationStatus::notDetermined);
    s.regions.clear();
    if (!s.statePath) return;
    foundation::AtomicFile(*s.statePath, "LocationService")
        .read(
            [&s](const std::string& bytes) {
                const json j = json::parse(bytes);
                std::map<std::string, Monitored> regions;
                for (const json& r : j.at("regions")) {
                    auto region = decodeRegion(r);
                    const std::string identifier = region->identifier();
                    regions[identifier] = Monitored{std::move(region), false};
                }
                s.authorization = j.at("authorization").get<std::int32_t>();
                s.regions = std::move(regions);
            },
            "starting with no regions and location authorization reset to not determined");
}

// The whole state file as the service stands now; runs on the writer's thread.
std::string snapshot(State& s) {
    std::map<std::string, Monitored> regions;
    std::int32_t authorization;
    {
        std::lock_guard lock(s.mutex);
        regions = s.regions;  // regions are shared on copy
        authorization = s.authorization.load();
    }
    return encodeState(authorization, regions).dump(2);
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

State& state() {
    static State* s = [] {
        auto* fresh = new State;  // used by posted work that may still run while the process exits
        load(*fresh);
        attachWriter(*fresh);
        return fresh;
    }();
    return *s;
}

using Callback = std::function<void(CLLocationManager&, CLLocationManagerDelegate&)>;

// Callbacks wait here in the order the service made them and go to the main queue a few at a
// time: a fix that crosses thousands of boundaries then leaves the main thread free, between
// turns, for the work those callbacks set off (the app's events travel through the main queue
// too), instead of queueing every callback ahead of it and all the memory of every event at once.
struct Delivery {
    std::weak_ptr<CLLocationManager> client;
    // A boundary crossing, the bulk of the traffic, is kept without a closure of its own.
    std::shared_ptr<const CLRegion> crossed;
    bool entered = false;
    Callback callback;  // anything else
};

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
        if (delivery.callback) {
            delivery.callback(*c, *d);
        } else if (delivery.entered) {
            d->locationManagerDidEnterRegion(*c, delivery.crossed);
        } else {
            d->locationManagerDidExitRegion(*c, delivery.crossed);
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
        waiting.push_back(Delivery{std::move(client), nullptr, false, std::move(callback)});
    });
}

// Caller holds no lock of the service.
void postCrossing(const std::vector<std::weak_ptr<CLLocationManager>>& clients,
                  const std::shared_ptr<const CLRegion>& region, bool entered) {
    enqueue([&](std::deque<Delivery>& waiting) {
        for (const auto& c : clients) waiting.push_back(Delivery{c, region, entered, nullptr});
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
    synchronize();
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        load(s);
    }
    attachWriter(state());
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
            for (const auto& c : clients) waiting.push_back(Delivery{c, crossing.region, crossing.entered, nullptr});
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
        post(client, [own](CLLocationManager& m, CLLocationManagerDelegate& d) {
            d.locationManagerDidStartMonitoringForRegion(m, own);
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
