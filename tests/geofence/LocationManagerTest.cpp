// The region table: initialisation, adding, removing, reading, and the threads each runs on.
#include <cmath>
#include <thread>
#include <unordered_set>

#include "GeofenceFixture.h"
#include "app/geofence/GeofenceError.h"

namespace geofence_test {
namespace {

using corvela::GeofenceError;

// status is the raw number cast to CLAuthorizationStatus, so a row can carry a number such as 7.
// lines holds the exact log that one initialize call leaves, and an empty list means it must stay
// silent.
struct InitializeCase {
    const char* name;
    std::int32_t status;
    bool granted;
    Strings lines;
};

class Initialize : public GeofenceTest, public ::testing::WithParamInterface<InitializeCase> {};

// Each row is checked twice: once through the initialize that construction runs, and once through
// a direct call. The second pass shows that a repeated call gives the same answer and logs the
// same lines again.
TEST_P(Initialize, LogsRestoresAndAnswersByAuthorisation) {
    const auto& c = GetParam();
    // The table has to be stored before the manager is made, because construction already restores
    // it. The entry has no notify flags, so the restore must cope without them.
    store(Value(Record{{"stored", Value(Record{{"latitude", 1.0}, {"longitude", 2.0}, {"radius", 3.0}})}}));
    auto m = makeManager(static_cast<CLAuthorizationStatus>(c.status));
    // Construction on the main thread has run configure and initialize before returning.
    EXPECT_EQ(m->locationManager()->delegate().get(), m.get());
    EXPECT_EQ(m->locationManager()->desiredAccuracy(), corelocation::kCLLocationAccuracyBest);
    EXPECT_EQ(logLines(), c.lines);
    // Being granted is what decides the restore: statuses 3 and 4 bring "stored" into the table,
    // while 0, 1, 2 and 7 leave it empty although the stored value is there.
    EXPECT_EQ(table(*m), c.granted ? Strings{"stored"} : Strings{});

    // Without this clear, the lines from construction would still be in the log and each expected
    // line would appear twice.
    log.clear();
    EXPECT_EQ(m->initialize(), c.granted);
    EXPECT_EQ(logLines(), c.lines);
    EXPECT_EQ(LocationService::authorizationStatus(), static_cast<CLAuthorizationStatus>(c.status))
        << "initialize never asks for access";
}

// The log and the answer are independent. Status 4 warns and still counts as granted, 1 and 2
// share one warning, and 0 and the unlisted 7 are refused without a line.
INSTANTIATE_TEST_SUITE_P(
    Statuses, Initialize,
    ::testing::Values(
        InitializeCase{"notDetermined", 0, false, {}},
        InitializeCase{"restricted", 1, false, {"⚠️ LocationManager: location authorization denied/restricted"}},
        InitializeCase{"denied", 2, false, {"⚠️ LocationManager: location authorization denied/restricted"}},
        InitializeCase{"always", 3, true, {}},
        InitializeCase{"whenInUse",
                       4,
                       true,
                       {"⚠️ LocationManager: only WhenInUse granted — background geofence events won't fire until "
                        "Always is granted"}},
        InitializeCase{"unknownNumber", 7, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The adds return an optional error, so EXPECT_FALSE means that no error came back. The journal
// shows two starts with no stop between them: the second start under "a" replaces the region in
// the service, and the table and the stored copy follow it.
TEST_F(GeofenceTest, AddingUnderAHeldIdentifierReplacesWithoutStoppingFirst) {
    auto m = makeManager();
    EXPECT_FALSE(m->addGeofence("a", 48, 11, 100, true, true));
    EXPECT_FALSE(m->addGeofence("a", 50, 12, 200, false, true));
    EXPECT_EQ(table(*m), Strings{"a"});
    EXPECT_EQ(journal(), (Strings{"start a", "start a"}));
    EXPECT_EQ(monitoredRegion("a")->center().latitude, 50);
    const Value entry = stored()->asRecord().at("a");
    EXPECT_EQ(entry, Value(Record{{"latitude", 50.0},
                                  {"longitude", 12.0},
                                  {"radius", 200.0},
                                  {"notifyOnEntry", false},
                                  {"notifyOnExit", true}}));
}

// A list is worked through entry by entry, with duplicates left in. Three definitions give three
// starts but two table entries, and "x" ends with radius 30 from its second definition, not 10
// from its first.
TEST_F(GeofenceTest, ALaterEntryOfTheSameIdentifierWinsAndBothAreStartedInListOrder) {
    auto m = makeManager();
    EXPECT_FALSE(m->addGeofences(
        List{definition("x", 1, 1, 10), definition("y", 2, 2, 20), definition("x", 3, 3, 30)}));
    EXPECT_EQ(table(*m), (Strings{"x", "y"}));
    EXPECT_EQ(journal(), (Strings{"start x", "start y", "start x"}));
    EXPECT_EQ(stored()->asRecord().at("x").objectForKey("radius"), Value(30.0));
}

// entry is the raw list item, which need not be a record. The two flags are what the monitored
// region must report and are looked at only when added is true; their defaults match an entry
// whose flags are both on.
struct EntryCase {
    const char* name;
    Value entry;
    bool added;
    bool notifyOnEntry = true;
    bool notifyOnExit = true;
};

// Returns a copy of a record with one key changed. A null value erases the key instead of storing
// null, so a row that passes nullptr tests a missing field. The base must be a record and is left
// as it was.
Value with(Value base, const std::string& key, Value value) {
    Record r = base.asRecord();
    if (value.isNull()) {
        r.erase(key);
    } else {
        r[key] = std::move(value);
    }
    return Value(std::move(r));
}

class AddGeofencesEntry : public GeofenceTest, public ::testing::WithParamInterface<EntryCase> {};

// "other" stands behind the tested entry in the same list, so its presence in the table proves
// that a skipped entry does not end the loop. Skipping is silent towards the caller: the call
// still reports no error.
TEST_P(AddGeofencesEntry, IsSkippedOrAddedWithItsFlags) {
    const auto& c = GetParam();
    auto m = makeManager();
    EXPECT_FALSE(m->addGeofences(List{c.entry, definition("other", 0, 0, 1)})) << "the call succeeds either way";
    EXPECT_EQ(table(*m), c.added ? (Strings{"e", "other"}) : Strings{"other"});
    if (c.added) {
        const auto region = monitoredRegion("e");
        EXPECT_EQ(region->notifyOnEntry(), c.notifyOnEntry);
        EXPECT_EQ(region->notifyOnExit(), c.notifyOnExit);
    }
}

const Value kEntry = definition("e", 48.1, 11.5, 100);

// The identifier and the three numbers are strict: a wrong kind or a missing key skips the entry,
// and the text "48.1" does not count as a number, though the integer 100 does. The flags are
// lenient: text leaves the flag true, 0 gives false and 2 gives true.
INSTANTIATE_TEST_SUITE_P(
    Entries, AddGeofencesEntry,
    ::testing::Values(EntryCase{"wellFormed", kEntry, true},
                      EntryCase{"identifierNumber", with(kEntry, "identifier", 5), false},
                      EntryCase{"identifierMissing", with(kEntry, "identifier", nullptr), false},
                      EntryCase{"latitudeText", with(kEntry, "latitude", "48.1"), false},
                      EntryCase{"longitudeMissing", with(kEntry, "longitude", nullptr), false},
                      EntryCase{"radiusList", with(kEntry, "radius", Value(List{})), false},
                      EntryCase{"notARecord", Value(5), false},
                      EntryCase{"integerRadius", with(kEntry, "radius", 100), true},
                      EntryCase{"entryText", with(kEntry, "notifyOnEntry", "no"), true, true, true},
                      EntryCase{"exitZero", with(kEntry, "notifyOnExit", 0), true, true, false},
                      EntryCase{"exitTwo", with(kEntry, "notifyOnExit", 2), true, true, true},
                      EntryCase{"flagsFalse",
                                with(with(kEntry, "notifyOnEntry", false), "notifyOnExit", false),
                                true,
                                false,
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

// The manager applies no range rules of its own. A zero or negative radius, one of 1e9 metres and
// a latitude of 123, beyond the 90 of a pole, all arrive in the monitored region as given, so
// callers must check such values themselves.
TEST_F(GeofenceTest, ValuesReachTheServiceUnchecked) {
    auto m = makeManager();
    m->addGeofence("zero", 0, 0, 0, true, true);
    m->addGeofence("negative", 0, 0, -5, true, true);
    m->addGeofence("huge", 0, 0, 1e9, true, true);
    m->addGeofence("pole", 123, 0, 10, true, true);
    EXPECT_EQ(monitoredRegion("zero")->radius(), 0);
    EXPECT_EQ(monitoredRegion("negative")->radius(), -5);
    EXPECT_EQ(monitoredRegion("huge")->radius(), 1e9);
    EXPECT_EQ(monitoredRegion("pole")->center().latitude, 123);
}

// emptyList is a kind of its own because a list with nothing to add must still pass the access and
// availability tests.
enum class AddKind { single, list, emptyList };

struct FailureCase {
    const char* name;
    std::int32_t status;
    bool available;
    AddKind kind;
    GeofenceError error;
};

class AddFailure : public GeofenceTest, public ::testing::WithParamInterface<FailureCase> {};

// A refused add must leave the table, the stored copy, the service journal and the log exactly as
// they were. "keep" gives each of the first three some content, so an accidental clear would show
// as well as an accidental add.
TEST_P(AddFailure, ComesBeforeAnythingChanges) {
    const auto& c = GetParam();
    auto m = makeManager();
    m->addGeofence("keep", 1, 1, 10, true, true);
    // Access and availability are taken away after "keep" is in. If this came earlier, the
    // preparing add would itself be refused.
    LocationService::setAuthorizationStatus(static_cast<CLAuthorizationStatus>(c.status));
    LocationService::setMonitoringAvailable(c.available);
    // A change of authorisation makes the manager log a line later. Settling first lets that
    // happen before the snapshots are taken and the log is cleared, so whatever differs afterwards
    // comes from the add under test.
    settle(*m);
    const auto storedBefore = stored();
    const auto journalBefore = journal();
    log.clear();

    // The optional starts empty, so an add that wrongly succeeds leaves no value and fails the
    // comparison with the expected error.
    std::optional<GeofenceError> error;
    switch (c.kind) {
        case AddKind::single: error = m->addGeofence("new", 2, 2, 20, true, true); break;
        case AddKind::list: error = m->addGeofences(List{definition("new", 2, 2, 20)}); break;
        case AddKind::emptyList: error = m->addGeofences(List{}); break;
    }
    settle(*m);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(table(*m), Strings{"keep"});
    EXPECT_EQ(stored(), storedBefore);
    EXPECT_EQ(journal(), journalBefore);
    EXPECT_TRUE(log.lines().empty());
}

constexpr auto kDenied = GeofenceError::permissionDenied;
constexpr auto kUnavailable = GeofenceError::monitoringUnavailable;

// Availability comes to light only once access is granted, which is why the kUnavailable rows use
// statuses 3 and 4. The empty-list rows show that both tests run before the entries are looked at.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddFailure,
    ::testing::Values(FailureCase{"notDeterminedSingle", 0, true, AddKind::single, kDenied},
                      FailureCase{"restrictedList", 1, true, AddKind::list, kDenied},
                      FailureCase{"deniedSingle", 2, true, AddKind::single, kDenied},
                      FailureCase{"deniedEmptyList", 2, true, AddKind::emptyList, kDenied},
                      // Access is tested first: without it, unavailability is not what is reported.
                      FailureCase{"deniedAndUnavailable", 2, false, AddKind::list, kDenied},
                      FailureCase{"unavailableSingle", 3, false, AddKind::single, kUnavailable},
                      FailureCase{"unavailableList", 4, false, AddKind::list, kUnavailable},
                      FailureCase{"unavailableEmptyList", 3, false, AddKind::emptyList, kUnavailable}),
    [](const auto& info) { return std::string(info.param.name); });

// Storing "stale" directly goes behind the manager's back. Both calls add nothing, yet each one
// saves the whole table, so "stale" is gone and "keep" is back. The value is stored a second time
// because the first save has already overwritten it.
TEST_F(GeofenceTest, AnEmptyOrFullySkippedListSucceedsAndRewritesTheStoredTable) {
    auto m = makeManager();
    m->addGeofence("keep", 1, 1, 10, true, true);
    store(Value(Record{{"stale", Value(Record{})}}));
    EXPECT_FALSE(m->addGeofences(List{}));
    EXPECT_EQ(storedIdentifiers(), Strings{"keep"});
    store(Value(Record{{"stale", Value(Record{})}}));
    EXPECT_FALSE(m->addGeofences(List{with(kEntry, "radius", nullptr)}));
    EXPECT_EQ(storedIdentifiers(), Strings{"keep"});
    EXPECT_EQ(table(*m), Strings{"keep"});
}

// The manager's table and the service's set of regions can differ, and removal goes by identifier
// against the service. Here "other" and "third" are known to the service alone, while "a" and "b"
// are in both.
TEST_F(GeofenceTest, RemovingStopsWhatTheServiceMonitorsWhetherOrNotTheTableHoldsIt) {
    auto m = makeManager();
    m->addGeofences(List{definition("a", 0, 0, 1), definition("b", 0, 0, 1)});
    // Regions another part of the app started.
    auto elsewhere = corelocation::CLLocationManager::create();
    elsewhere->startMonitoringForRegion(
        std::make_shared<corelocation::CLCircularRegion>(corelocation::CLLocationCoordinate2D{}, 5, "other"));
    elsewhere->startMonitoringForRegion(
        std::make_shared<corelocation::CLCircularRegion>(corelocation::CLLocationCoordinate2D{}, 5, "third"));

    // Stopping "other" changes the monitored set but not the table, and the stored copy still
    // lists just "a" and "b".
    m->removeGeofence("other");
    EXPECT_EQ(table(*m), (Strings{"a", "b"}));
    EXPECT_EQ(monitored(), (Strings{"a", "b", "third"}));
    EXPECT_EQ(sorted(storedIdentifiers()), (Strings{"a", "b"}));

    // An identifier that neither side knows is accepted quietly; the expectations below are
    // exactly what removing "a" alone would give.
    m->removeGeofence("nobody");
    m->removeGeofence("a");
    EXPECT_EQ(table(*m), Strings{"b"});
    EXPECT_EQ(monitored(), (Strings{"b", "third"}));
    EXPECT_EQ(storedIdentifiers(), Strings{"b"});

    // This reaches past the table: "third", which this manager did not start, is stopped too. The
    // stored value becomes an empty record rather than an absent key, and a later restore treats
    // those two differently.
    m->removeAllGeofences();
    EXPECT_TRUE(m->getGeofences().empty());
    EXPECT_TRUE(monitored().empty());
    EXPECT_EQ(stored(), Value(Record{}));
}

TEST_F(GeofenceTest, GeofenceErrorEqualityAndHashFollowTheCase) {
    const std::hash<GeofenceError> hash;
    EXPECT_EQ(GeofenceError::permissionDenied, GeofenceError::permissionDenied);
    EXPECT_EQ(hash(GeofenceError::permissionDenied), hash(GeofenceError::permissionDenied));
    EXPECT_NE(GeofenceError::permissionDenied, GeofenceError::monitoringUnavailable);
    // The number behind the enumerator is pinned, so inserting or reordering cases in
    // GeofenceError breaks this test.
    EXPECT_EQ(static_cast<int>(GeofenceError::monitoringUnavailable), 1);
    std::unordered_set<GeofenceError> set{GeofenceError::permissionDenied, GeofenceError::permissionDenied,
                                          GeofenceError::monitoringUnavailable};
    EXPECT_EQ(set.size(), 2u);
}

// Off the main thread, changes are posted: the call returns first, the main thread makes them
// in posting order.
TEST_F(GeofenceTest, ChangesCalledOffTheMainThreadHappenLaterOnTheMainThreadInOrder) {
    // The test body is the main thread, and nothing posted runs until it drains. That the join
    // returns at all shows the three calls do not wait for the main thread, which is blocked in
    // the join meanwhile.
    auto m = makeManager();
    std::thread([&] {
        m->addGeofence("a", 0, 0, 1, true, true);
        m->addGeofences(List{definition("b", 0, 0, 1)});
        m->removeGeofence("a");
    }).join();
    // On the main thread getGeofences reads the table as it stands and does not run pending
    // changes first, hence the empty result before the drain.
    EXPECT_TRUE(m->getGeofences().empty());
    EXPECT_TRUE(journal().empty());
    dispatch::main().drain();
    EXPECT_EQ(table(*m), Strings{"b"});
    EXPECT_EQ(journal(), (Strings{"start a", "start b", "stop a"}));

    std::thread([&] { m->removeAllGeofences(); }).join();
    EXPECT_EQ(table(*m), Strings{"b"});
    dispatch::main().drain();
    EXPECT_TRUE(m->getGeofences().empty());
}

// Reading from another thread blocks until the main thread answers. The main thread therefore has
// to run its queue before it joins the worker; joining first would leave the two waiting for each
// other.
TEST_F(GeofenceTest, GetGeofencesOffTheMainThreadWaitsForTheMainThreadAndSeesEarlierChanges) {
    auto m = makeManager();
    Strings seen;
    std::thread worker([&] {
        m->addGeofences(List{definition("a", 0, 0, 1), definition("b", 0, 0, 1)});
        m->removeGeofence("a");
        seen = m->getGeofences();  // queued behind the changes above
        // Ends the run call on the main thread, and comes after the read so that the queue is
        // still being served while getGeofences waits for it.
        dispatch::main().stop();
    });
    dispatch::main().run();
    worker.join();
    EXPECT_EQ(seen, Strings{"b"});
}

// create returns before any setup has happened: the delegate is unset and the table is empty even
// though access is granted and a table is stored. Both are in place after one drain of the main
// queue.
TEST_F(GeofenceTest, AManagerMadeOffTheMainThreadIsSetUpLaterOnTheMainThread) {
    store(Value(Record{{"stored", Value(Record{{"latitude", 1.0}, {"longitude", 2.0}, {"radius", 3.0}})}}));
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedAlways);
    std::shared_ptr<LocationManager> m;
    std::thread([&] { m = LocationManager::create(); }).join();
    managers.push_back(m);
    EXPECT_EQ(m->locationManager()->delegate(), nullptr);
    EXPECT_TRUE(m->getGeofences().empty());
    dispatch::main().drain();
    EXPECT_EQ(m->locationManager()->delegate().get(), m.get());
    EXPECT_EQ(table(*m), Strings{"stored"});
}

// The manager is made without access, so its construction restores nothing. The later call returns
// true from the authorisation alone: the main queue has not been drained by then, and the table is
// still empty.
TEST_F(GeofenceTest, InitializeOffTheMainThreadAnswersAtOnceAndRestoresLater) {
    auto m = makeManager(CLAuthorizationStatus::notDetermined);
    store(Value(Record{{"stored", Value(Record{{"latitude", 1.0}, {"longitude", 2.0}, {"radius", 3.0}})}}));
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedAlways);
    bool granted = false;
    std::thread([&] { granted = m->initialize(); }).join();
    EXPECT_TRUE(granted);
    EXPECT_TRUE(m->getGeofences().empty());
    dispatch::main().drain();
    EXPECT_EQ(table(*m), Strings{"stored"});
}

}  // namespace
}  // namespace geofence_test
