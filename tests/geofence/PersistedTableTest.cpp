// The stored copy of the region table under "saved_geofences": saving, restoring, and surviving
// a restart.
#include <filesystem>
#include <functional>
#include <thread>
#include <unistd.h>

#include "GeofenceFixture.h"
#include "platform/foundation/AtomicFile.h"

namespace geofence_test {
namespace {

// Builds a stored entry without notify flags. The radius is taken as a Value so that a test can
// choose its kind, such as the integer in Value(100).
Value entry(double lat, double lon, Value radius) {
    return Value(Record{{"latitude", lat}, {"longitude", lon}, {"radius", std::move(radius)}});
}
// A bare number lands here, since the built-in conversion to double is preferred over one to
// Value. So entry(1, 1, 1) stores the radius as 1.0, not as an integer.
Value entry(double lat, double lon, double radius) { return entry(lat, lon, Value(radius)); }

// table is what the manager holds after the restore, and started lists the journal lines the
// restore itself adds. The two differ whenever a stored region is already monitored.
struct RestoreCase {
    const char* name;
    std::optional<Value> storedValue;  // none: the key is absent
    Strings table;
    Strings started;
};

// Before each restore: the table holds "earlier" (started by the manager), and another part of
// the app monitors "m" at (5, 5).
class Restore : public GeofenceTest, public ::testing::WithParamInterface<RestoreCase> {};

// The manager's own first restore is over by the time the row's value is stored, so the initialize
// call below is a second restore that meets a table and a service which already have content.
TEST_P(Restore, RebuildsTheTableFromWhatIsStored) {
    const auto& c = GetParam();
    auto m = makeManager();
    m->addGeofence("earlier", 0, 0, 1, true, true);
    // This region sits at (5, 5), while the rows store "m" at (9, 9). The difference reveals which
    // side wins when a stored region is already monitored.
    corelocation::CLLocationManager::create()->startMonitoringForRegion(
        std::make_shared<corelocation::CLCircularRegion>(corelocation::CLLocationCoordinate2D{5, 5}, 50, "m"));
    // Adding "earlier" has already saved a table under this key, so a row for an absent value has
    // to remove the key and not merely skip the store.
    if (c.storedValue) {
        store(*c.storedValue);
    } else {
        foundation::UserDefaults::standardUserDefaults()->removeObjectForKey(LocationManager::savedGeofencesKey);
    }
    // The journal already holds the starts of "earlier" and "m". Remembering its size lets the
    // loop below pick out what the restore adds.
    const auto journalBefore = journal().size();

    // The answer is true even for rows whose stored value is unusable, because it speaks of the
    // authorisation and not of the restore.
    EXPECT_TRUE(m->initialize());

    EXPECT_EQ(table(*m), c.table);
    Strings started;
    for (auto i = journalBefore; i < journal().size(); ++i) started.push_back(journal()[i]);
    EXPECT_EQ(started, c.started) << "only starts, and only for regions the service lacks";
    EXPECT_EQ(stored(), c.storedValue) << "a restore never writes";
    // The expected set is the two regions from the setup plus whatever the row starts. Cutting off
    // the prefix turns "start good" into "good". "earlier" stays expected even where the table has
    // lost it.
    Strings expectedMonitored{"earlier", "m"};
    for (const auto& start : c.started) expectedMonitored.push_back(start.substr(std::string("start ").size()));
    EXPECT_EQ(monitored(), sorted(expectedMonitored)) << "nothing is stopped";
    EXPECT_EQ(monitoredRegion("m")->center().latitude, 5) << "a monitored region keeps its own values";
}

// A value or entry that is not a record ends the restore and leaves the old table, so "good" is
// not taken beside a bare 5. A record with missing or mistyped fields is merely skipped, and the
// rest replaces the table. An empty record is a valid table and clears it, unlike an absent key.
// In the last row two of the five stored regions are monitored, which leaves three starts.
INSTANTIATE_TEST_SUITE_P(
    StoredValues, Restore,
    ::testing::Values(
        RestoreCase{"absent", std::nullopt, {"earlier"}, {}},
        RestoreCase{"notARecord", Value(5), {"earlier"}, {}},
        RestoreCase{"empty", Value(Record{}), {}, {}},
        RestoreCase{"oneEntryNotARecord", Value(Record{{"good", entry(1, 1, 1)}, {"bad", Value(5)}}), {"earlier"}, {}},
        RestoreCase{"badEntriesSkipped",
                    Value(Record{{"noRadius", Value(Record{{"latitude", 1.0}, {"longitude", 1.0}})},
                                 {"textLatitude", Value(Record{{"latitude", "48.1"}, {"longitude", 1.0}, {"radius", 1.0}})},
                                 {"good", entry(1, 1, 1)}}),
                    {"good"},
                    {"start good"}},
        RestoreCase{"alreadyMonitored",
                    Value(Record{{"m", entry(9, 9, 99)}, {"earlier", entry(0, 0, 1)}}),
                    {"earlier", "m"},
                    {}},
        RestoreCase{"monitoredAmongTheStored",
                    Value(Record{{"a", entry(1, 1, 1)},
                                 {"earlier", entry(0, 0, 1)},
                                 {"f", entry(2, 2, 2)},
                                 {"m", entry(9, 9, 99)},
                                 {"z", entry(3, 3, 3)}}),
                    {"a", "earlier", "f", "m", "z"},
                    {"start a", "start f", "start z"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A restore reads flags by the same rules as an added list: an absent flag or text counts as true,
// 0 as false and 2 as true. An integer radius of 100 comes out as 100.0.
TEST_F(GeofenceTest, RestoredFlagsAndNumbersAreReadLeniently) {
    store(Value(Record{
        {"plain", entry(1, 2, Value(100))},
        {"exitAbsent", Value(Record{{"latitude", 1.0}, {"longitude", 1.0}, {"radius", 1.0}, {"notifyOnEntry", false}})},
        {"exitText", Value(Record{{"latitude", 1.0}, {"longitude", 1.0}, {"radius", 1.0}, {"notifyOnExit", "no"}})},
        {"exitZero", Value(Record{{"latitude", 1.0}, {"longitude", 1.0}, {"radius", 1.0}, {"notifyOnExit", 0}})},
        {"exitTwo", Value(Record{{"latitude", 1.0}, {"longitude", 1.0}, {"radius", 1.0}, {"notifyOnExit", 2}})}}));
    auto m = makeManager();
    EXPECT_EQ(table(*m), (Strings{"exitAbsent", "exitText", "exitTwo", "exitZero", "plain"}));
    EXPECT_EQ(monitoredRegion("plain")->radius(), 100.0);
    EXPECT_EQ(monitoredRegion("plain")->center().longitude, 2.0);
    EXPECT_FALSE(monitoredRegion("exitAbsent")->notifyOnEntry());
    EXPECT_TRUE(monitoredRegion("exitAbsent")->notifyOnExit());
    EXPECT_TRUE(monitoredRegion("exitText")->notifyOnExit());
    EXPECT_FALSE(monitoredRegion("exitZero")->notifyOnExit());
    EXPECT_TRUE(monitoredRegion("exitTwo")->notifyOnExit());
}

// Another client stops "b" between the two restores. The second restore leaves "a" and "c" running
// and adds a single "start b" to the journal, so repeating initialize does not restart what is
// already monitored.
TEST_F(GeofenceTest, TwoRestoresInARowGiveTheSameTableAndTheSecondStartsOnlyWhatIsMissing) {
    store(Value(Record{{"a", entry(1, 1, 1)}, {"b", entry(2, 2, 2)}, {"c", entry(3, 3, 3)}}));
    auto m = makeManager();
    EXPECT_EQ(journal(), (Strings{"start a", "start b", "start c"}));
    // The centre and radius here differ from those of the stored "b", yet the region is stopped:
    // the identifier alone picks it out.
    corelocation::CLLocationManager::create()->stopMonitoringForRegion(
        std::make_shared<corelocation::CLCircularRegion>(corelocation::CLLocationCoordinate2D{}, 1, "b"));
    m->initialize();
    EXPECT_EQ(table(*m), (Strings{"a", "b", "c"}));
    EXPECT_EQ(journal(), (Strings{"start a", "start b", "start c", "stop b", "start b"}));
}

// What is saved is read back from the region, not copied from the caller's entry. The integers 48,
// 11 and 150 become doubles, and the flags 0 and 7 become the booleans false and true. The
// identifier is the key of the table, which leaves five fields in the entry.
TEST_F(GeofenceTest, ASaveStoresNumbersAsTheRegionReportsThem) {
    auto m = makeManager();
    m->addGeofences(List{Value(Record{{"identifier", "r"}, {"latitude", 48}, {"longitude", 11}, {"radius", 150},
                                      {"notifyOnEntry", 0}, {"notifyOnExit", 7}})});
    const Record& e = stored()->asRecord().at("r").asRecord();
    EXPECT_EQ(e.size(), 5u);
    for (const char* key : {"latitude", "longitude", "radius"}) EXPECT_TRUE(e.at(key).isDouble()) << key;
    EXPECT_EQ(e.at("radius"), Value(150.0));
    EXPECT_EQ(e.at("notifyOnEntry").kind(), Value::Kind::Boolean);
    EXPECT_EQ(e.at("notifyOnEntry"), Value(false));
    EXPECT_EQ(e.at("notifyOnExit"), Value(true));
}

// The module adds a list on its own queue while the main thread starts the regions: the save
// holds each identifier's last definition, whichever thread got there first.
TEST_F(GeofenceTest, AListAddedOffTheMainThreadIsStoredAsItsLastDefinitions) {
    // With i % 1500, the items 1500 to 1999 define r0 to r499 a second time. r0 must end with
    // latitude 1500, not 0. Because 1500 is divisible by 3, both definitions of an identifier
    // carry the same exit flag, so the latitude is what tells them apart.
    auto m = makeManager();
    List list;
    Record expected;
    for (int i = 0; i < 2000; ++i) {
        const std::string id = "r" + std::to_string(i % 1500);  // the last 500 come again
        list.push_back(Value(Record{{"identifier", id}, {"latitude", double(i)}, {"longitude", 1.5}, {"radius", 10.0},
                                    {"notifyOnExit", i % 3}}));
        // insert_or_assign overwrites an earlier entry, which mirrors the rule that the last
        // definition wins; a plain insert would keep the first. notifyOnEntry is absent from the
        // input and must be saved as true.
        expected.insert_or_assign(id, Value(Record{{"latitude", double(i)}, {"longitude", 1.5}, {"notifyOnEntry", true},
                                                   {"notifyOnExit", i % 3 != 0}, {"radius", 10.0}}));
    }
    // The main thread must keep draining while the module thread adds, since the regions are
    // started there. The loop ends at 1500 entries, the count of distinct identifiers, and the
    // stored table is compared after the join.
    std::thread module([&] { m->addGeofences(list); });
    while (m->getGeofences().size() < 1500) dispatch::main().drain();
    module.join();
    EXPECT_EQ(stored(), Value(expected));
}

// The removal is saved at once, so a second manager, which restores during its construction, finds
// an empty record and brings nothing of "a" back.
TEST_F(GeofenceTest, RemovingAllStoresAnEmptyTableThatTheNextLaunchRestores) {
    auto m = makeManager();
    m->addGeofence("a", 1, 1, 1, true, true);
    m->removeAllGeofences();
    EXPECT_EQ(stored(), Value(Record{}));
    auto next = makeManager();
    EXPECT_TRUE(next->getGeofences().empty());
}

TEST_F(GeofenceTest, GeofencesSurviveARestartOfTheApp) {
    // The process number keeps test processes that run at the same time apart, and the removal
    // below clears anything left by an earlier process that had the same number.
    const auto folder = std::filesystem::temp_directory_path() / ("geofence-restart-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const auto defaults = (folder / "Preferences.plist").string();
    foundation::UserDefaults::setStandardPath(defaults);
    foundation::StateFolder::set((folder / "device").string());
    LocationService::reset();

    auto first = makeManager();
    first->addGeofences(List{definition("home", 48.1, 11.5, 150), definition("work", 48.2, 11.6, 80)});
    // Work that is still queued has to finish before the first manager is let go, so that the
    // files hold its complete state when the restart begins.
    settle(*first);
    // The fixture's list and the local pointer can each keep the manager alive, so both are
    // cleared before the restart is played.
    managers.clear();
    first.reset();

    // The next launch: the device and the user defaults come back from their files.
    LocationService::reset();
    uikit::ApplicationDevice::reset();
    foundation::UserDefaults::setStandardPath(defaults);
    // No authorisation is set after the reset. A restore needs access, so the filled table below
    // also shows that the status itself survived the restart.
    auto second = LocationManager::create();
    managers.push_back(second);
    EXPECT_EQ(table(*second), (Strings{"home", "work"}));
    EXPECT_TRUE(journal().empty()) << "the service still monitors both";
    EXPECT_EQ(monitoredRegion("work")->radius(), 80);

    // The same order as before the restart: settle, let go of the manager, then switch the paths.
    // The folder is deleted last, when the state folder and the defaults no longer point into it.
    settle(*second);
    managers.clear();
    second.reset();
    LocationService::synchronize();
    foundation::StateFolder::set(std::nullopt);
    foundation::UserDefaults::setStandardPath("");
    std::filesystem::remove_all(folder);
}

// The user defaults of a phone, written by another tool: a radius of 2^64-1 is restored as that
// positive number, and a save keeps every other value of the domain (a date, data, a uid) as read.
TEST_F(GeofenceTest, ATableInDefaultsOfEveryKindIsRestoredAndSavedBackWhole) {
    const auto folder = std::filesystem::temp_directory_path() / ("geofence-kinds-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    const auto defaults = (folder / "Preferences.plist").string();
    // The test works on a copy because the saves below write to the defaults file and the fixture
    // must stay unchanged. The result of readFile is dereferenced unchecked, so the fixture file
    // has to exist.
    foundation::writeFileAtomically(
        defaults, *foundation::readFile(std::string(CORVELA_FIXTURES) + "/defaults-every-kind.plist"));
    foundation::UserDefaults::setStandardPath(defaults);
    // These values are read before any manager exists, and so before any save could alter them.
    // Each of the five keys must be present in the fixture, as its lookup is dereferenced
    // directly.
    const Record before = [&] {
        Record r;
        for (const char* key : {"lastLaunch", "token", "archiveRoot", "big", "nested"})
            r.emplace(key, *foundation::UserDefaults::standardUserDefaults()->objectForKey(key));
        return r;
    }();

    auto m = makeManager();
    EXPECT_EQ(table(*m), (Strings{"home"}));
    // A double cannot hold 2^64-1 exactly: both the stored number and this literal round to 2^64.
    // The check is about the sign, since the same 64 bits read as a signed number would be -1.
    EXPECT_EQ(monitoredRegion("home")->radius(), 18446744073709551615.0);
    // Two identifiers that differ after a U+0000 stay two geofences.
    m->addGeofence(std::string("work\0A", 6), 1, 1, 10, true, true);
    m->addGeofence(std::string("work\0B", 6), 2, 2, 20, true, true);
    settle(*m);

    // Setting the path again makes the defaults come from the file, so the comparison below tests
    // what was written and not what was still held in memory.
    foundation::UserDefaults::setStandardPath(defaults);  // the next launch
    for (const auto& [key, value] : before)
        EXPECT_EQ(*foundation::UserDefaults::standardUserDefaults()->objectForKey(key), value) << key;
    auto next = makeManager();
    EXPECT_EQ(table(*next), sorted({"home", std::string("work\0A", 6), std::string("work\0B", 6)}));
    foundation::UserDefaults::setStandardPath("");
    std::filesystem::remove_all(folder);
}

// Until the first restore has run, the table may lack what is stored: saves change the stored
// table instead of replacing it, so nothing stored is lost.
struct EarlySaveCase {
    const char* name;
    Value storedValue;
    std::int32_t statusAtLaunch;
    std::function<void(LocationManager&)> act;
    Value storedAfter;
    Strings tableOnceGranted;
};

class EarlySave : public GeofenceTest, public ::testing::WithParamInterface<EarlySaveCase> {};

// The stored value is compared before anything is settled, while the first restore is still to
// come. Granting access and settling then lets that restore run, and the table must match what the
// early change left in store.
TEST_P(EarlySave, KeepsStoredGeofencesTheTableDoesNotHold) {
    const auto& c = GetParam();
    store(c.storedValue);
    auto m = makeManager(static_cast<CLAuthorizationStatus>(c.statusAtLaunch));
    c.act(*m);
    EXPECT_EQ(stored(), c.storedAfter);
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedAlways);
    settle(*m);
    EXPECT_EQ(table(*m), c.tableOnceGranted);
}

const Value kStoredAB = Value(Record{{"a", entry(1, 1, 1)}, {"b", entry(2, 2, 2)}});

// Each removal edits just the keys it names. An unknown identifier changes nothing, and removing
// "b" leaves the malformed "a" in place, which later ends the restore and gives an empty table.
// After the early adds, "b" keeps its short stored form without flags, while "a" and "c" are
// written with all five fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, EarlySave,
    ::testing::Values(
        EarlySaveCase{"removeOneWithoutAccess", kStoredAB, 2, [](LocationManager& m) { m.removeGeofence("a"); },
                      Value(Record{{"b", entry(2, 2, 2)}}), {"b"}},
        EarlySaveCase{"removeUnknownWithoutAccess", kStoredAB, 0, [](LocationManager& m) { m.removeGeofence("z"); },
                      kStoredAB, {"a", "b"}},
        EarlySaveCase{"removeAllWithoutAccess", kStoredAB, 2, [](LocationManager& m) { m.removeAllGeofences(); },
                      Value(Record{}), {}},
        EarlySaveCase{"removeKeepsAMalformedEntry", Value(Record{{"a", Value(5)}, {"b", entry(2, 2, 2)}}), 2,
                      [](LocationManager& m) { m.removeGeofence("b"); }, Value(Record{{"a", Value(5)}}), {}},
        // Access just granted: the restore that the change of access posts has not run yet.
        EarlySaveCase{"addBeforeTheRestore", kStoredAB, 0,
                      [](LocationManager& m) {
                          // Access is granted inside the action and not at launch: an add without
                          // access would be refused, while access at launch would have restored
                          // the table during construction. Nothing is drained here, so both adds
                          // come before the restore.
                          LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedAlways);
                          m.addGeofence("c", 3, 3, 3, true, false);
                          m.addGeofence("a", 9, 9, 9, true, true);
                      },
                      Value(Record{{"a", Value(Record{{"latitude", 9.0}, {"longitude", 9.0}, {"radius", 9.0},
                                                      {"notifyOnEntry", true}, {"notifyOnExit", true}})},
                                   {"b", entry(2, 2, 2)},
                                   {"c", Value(Record{{"latitude", 3.0}, {"longitude", 3.0}, {"radius", 3.0},
                                                      {"notifyOnEntry", true}, {"notifyOnExit", false}})}}),
                      {"a", "b", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GeofenceTest, AfterTheFirstRestoreSavesWriteTheTableWhole) {
    // The restore stops at the malformed entry, but it has run: the next save replaces the value.
    store(Value(Record{{"a", Value(5)}, {"b", entry(2, 2, 2)}}));
    // Construction with access counts as the first restore even though it brings in nothing. From
    // then on a save writes the table as it is, so the add below leaves "c" alone in store and
    // drops both "a" and the well-formed "b".
    auto m = makeManager();
    EXPECT_TRUE(m->getGeofences().empty());
    m->addGeofence("c", 3, 3, 3, true, true);
    EXPECT_EQ(storedIdentifiers(), Strings{"c"});
}

}  // namespace
}  // namespace geofence_test
