/*
 * Tests a region-monitoring location service through its client class, with a recording delegate
 * in the app's place. A test drives the static service as the device would, with fixes, errors and
 * authorization changes, then drains the main queue and compares the recorded lines, in order,
 * with the expected ones. The service's state is shared by the whole process, so the fixture
 * resets it before and after a test. The state folder has to be set before that reset, because a
 * reset loads what the folder holds. Tests that have a folder use a further reset as the app's
 * next launch.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/corelocation/CLBeaconRegion.h"
#include "platform/corelocation/CLCircularRegion.h"
#include "platform/corelocation/CLLocationManager.h"
#include "platform/corelocation/LocationService.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/StateFolder.h"
#include "platform/foundation/SystemLog.h"
#include "platform/dispatch/MainQueue.h"

namespace {

using namespace corelocation;
using Strings = std::vector<std::string>;

// Writes every callback it hears as one line; checks that each arrives on the main thread.
class Recorder : public CLLocationManagerDelegate {
public:
    // Kept in arrival order; tests compare the whole list, so an extra, absent or reordered
    // callback fails them.
    Strings lines;
    bool allOnMain = true;

    void locationManagerDidEnterRegion(CLLocationManager&, const std::shared_ptr<const CLRegion>& r) override {
        note("enter " + r->identifier() + kind(r));
    }
    void locationManagerDidExitRegion(CLLocationManager&, const std::shared_ptr<const CLRegion>& r) override {
        note("exit " + r->identifier() + kind(r));
    }
    void locationManagerDidStartMonitoringForRegion(CLLocationManager&,
                                                    const std::shared_ptr<const CLRegion>& r) override {
        note("started " + r->identifier());
    }
    void locationManagerMonitoringDidFailForRegion(CLLocationManager&, const std::shared_ptr<const CLRegion>& r,
                                                   const std::shared_ptr<const foundation::Error>& e) override {
        // The region may be null: a failure reported without an identifier arrives that way and is
        // written as "<nil>".
        note("failed " + (r ? r->identifier() : std::string("<nil>")) + " " + e->domain() + " " +
             std::to_string(e->code()) + " " + e->localizedDescription());
    }
    void locationManagerDidFailWithError(CLLocationManager&, const std::shared_ptr<const foundation::Error>& e) override {
        note("error " + e->localizedDescription());
    }
    void locationManagerDidChangeAuthorization(CLLocationManager& m) override {
        // The status is read from the manager when the callback runs, not when the change was
        // made, so two queued changes can both print the later value.
        note("authorization " + std::to_string(static_cast<int>(m.authorizationStatus())));
    }

private:
    // Adds nothing for a circle, so "enter c" also proves that the region came through as its
    // derived type, while a beacon region named b gives "exit b (not circular)".
    static std::string kind(const std::shared_ptr<const CLRegion>& r) {
        return std::dynamic_pointer_cast<const CLCircularRegion>(r) ? "" : " (not circular)";
    }
    void note(std::string line) {
        // Once false this stays false, so one callback on a wrong thread is still seen at the end
        // of the test.
        allOnMain = allOnMain && dispatch::isMainThread();
        lines.push_back(std::move(line));
    }
};

// Returned as non-const so that a test can change the notify flags before it starts the region.
std::shared_ptr<CLCircularRegion> circle(const std::string& id, double lat, double lon, double radius) {
    return std::make_shared<CLCircularRegion>(CLLocationCoordinate2D{lat, lon}, radius, id);
}

// Sorted so that tests don't depend on the order in which the service lists regions. Duplicates
// are kept, so a region held twice would show up as a mismatch.
Strings identifiers(const CLLocationManager& client) {
    Strings ids;
    for (const auto& r : client.monitoredRegions()) ids.push_back(r->identifier());
    std::sort(ids.begin(), ids.end());
    return ids;
}

class LocationServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before reset(), which reads any saved regions and authorization from this
        // folder. With no folder the service starts empty.
        foundation::StateFolder::set(stateFolder());
        LocationService::reset();
        client = CLLocationManager::create();
        client->setDelegate(recorder);
        // Runs work queued by the set-up now, so that it can't turn up among the callbacks of the
        // test itself.
        dispatch::main().drain();
    }
    void TearDown() override {
        // Leftover callbacks run while the client and recorder still exist. The folder is then
        // unset before the reset, so the service ends up empty instead of loading saved state
        // again.
        dispatch::main().drain();
        foundation::StateFolder::set(std::nullopt);
        LocationService::reset();
    }
    // Called from SetUp() and not from a constructor, so a derived fixture's override takes
    // effect.
    virtual std::optional<std::string> stateFolder() const { return std::nullopt; }
    // Returns only what arrived since the previous call, because it empties the recorder after
    // copying. Tests also call it just to discard the "started" lines. It needs a live recorder,
    // so it can't be used once a test has released that.
    Strings heard() {
        dispatch::main().drain();
        auto lines = recorder->lines;
        recorder->lines.clear();
        EXPECT_TRUE(recorder->allOnMain);
        return lines;
    }

    // The client holds its delegate weakly, so this pointer is what keeps the recorder alive
    // during a test.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<CLLocationManager> client;
};

TEST_F(LocationServiceTest, RegionsBelongToTheAppAndAStartReplacesTheSameIdentifier) {
    auto other = CLLocationManager::create();
    client->startMonitoringForRegion(circle("a", 48, 11, 100));
    other->startMonitoringForRegion(circle("b", 48, 11, 100));
    // Replaces the region that the other client started under the same identifier: the set stays
    // at two and the radius of "a" goes from 100 to 300.
    other->startMonitoringForRegion(circle("a", 50, 12, 300));
    EXPECT_EQ(identifiers(*client), (Strings{"a", "b"}));
    EXPECT_EQ(identifiers(*other), (Strings{"a", "b"}));
    for (const auto& r : client->monitoredRegions()) {
        if (r->identifier() == "a") {
            EXPECT_EQ(std::dynamic_pointer_cast<const CLCircularRegion>(r)->radius(), 300);
        }
    }
    // Each start reports to the client that asked: `other` has no delegate.
    EXPECT_EQ(heard(), (Strings{"started a"}));

    client->stopMonitoringForRegion(circle("a", 0, 0, 1));  // matched by identifier alone
    client->stopMonitoringForRegion(circle("zzz", 0, 0, 1));
    EXPECT_EQ(identifiers(*other), (Strings{"b"}));
    // The journal holds the calls as made, not their effect: both starts of "a" are there, and so
    // is the stop of "zzz", which matched no region.
    EXPECT_EQ(LocationService::monitoringJournal(), (Strings{"start a", "start b", "start a", "stop a", "stop zzz"}));
}

TEST_F(LocationServiceTest, TheServiceKeepsItsOwnCopyOfAStartedRegion) {
    auto region = circle("a", 48, 11, 100);
    client->startMonitoringForRegion(region);
    // Changes the caller's object after the start. Had the service kept the same pointer, the
    // region read back would have lost its entry flag too.
    region->setNotifyOnEntry(false);
    const auto kept = std::dynamic_pointer_cast<const CLCircularRegion>(client->monitoredRegions().at(0));
    EXPECT_TRUE(kept->notifyOnEntry());
}

TEST_F(LocationServiceTest, PastTheRegionLimitAStartReportsAFailureInstead) {
    LocationService::setRegionLimit(2);
    client->startMonitoringForRegion(circle("a", 0, 0, 10));
    client->startMonitoringForRegion(circle("b", 0, 0, 10));
    client->startMonitoringForRegion(circle("c", 0, 0, 10));
    client->startMonitoringForRegion(circle("a", 1, 1, 10));  // a replacement fits under the limit
    EXPECT_EQ(identifiers(*client), (Strings{"a", "b"}));
    // The refused start is reported by callback in its own place in the order, between "b" and the
    // second "a", and "c" never joins the monitored set.
    EXPECT_EQ(heard(), (Strings{"started a", "started b",
                                "failed c kCLErrorDomain 5 The operation couldn\u2019t be completed. (kCLErrorDomain error 5.)",
                                "started a"}));
}

TEST_F(LocationServiceTest, AvailabilityIsPerRegionClass) {
    EXPECT_TRUE(CLLocationManager::isMonitoringAvailableForClass(typeid(CLCircularRegion)));
    EXPECT_TRUE(CLLocationManager::isMonitoringAvailableForClass(typeid(CLBeaconRegion)));
    // The base class is refused although circles and beacons, which derive from it, are accepted:
    // the exact type counts.
    EXPECT_FALSE(CLLocationManager::isMonitoringAvailableForClass(typeid(CLRegion)));
    EXPECT_FALSE(CLLocationManager::isMonitoringAvailableForClass(typeid(int)));
    LocationService::setMonitoringAvailable(false);
    EXPECT_FALSE(CLLocationManager::isMonitoringAvailableForClass(typeid(CLCircularRegion)));
}

// A 100 m circle at (48, 11); fixes at its centre, 50 m north of it, and about 1.1 km north.
constexpr double kInside = 48.0, kNearEdge = 48.00045, kFar = 48.01;

struct CrossingCase {
    const char* name;
    bool notifyOnEntry, notifyOnExit;
    // One degree of latitude is about 111 km, so 48.00045 lies 0.00045 × 111 km, or 50 m, from the
    // centre and inside the circle, while 48.01 lies 1.1 km away and outside.
    std::vector<double> fixes;  // latitudes at longitude 11
    Strings expected;
};

class FixCrossings : public LocationServiceTest, public ::testing::WithParamInterface<CrossingCase> {};

TEST_P(FixCrossings, ReportOnlyBoundaryCrossingsThatTheFlagsAllow) {
    const auto& c = GetParam();
    auto region = circle("r", 48, 11, 100);
    region->setNotifyOnEntry(c.notifyOnEntry);
    region->setNotifyOnExit(c.notifyOnExit);
    client->startMonitoringForRegion(region);
    // Drops the "started r" line, so that only crossings are left to compare.
    heard();
    for (double lat : c.fixes) LocationService::reportFix(CLLocation(lat, 11));
    EXPECT_EQ(heard(), c.expected);
}

// In enterThenLeave the first far fix is silent because a region with no earlier fix counts as
// outside; the centre reports the entry, the near-edge fix is still inside and silent, and the
// last fix reports the exit. In noEntries the two entries go unreported but are still tracked,
// otherwise the two exits could not follow.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixCrossings,
    ::testing::Values(CrossingCase{"enterThenLeave", true, true, {kFar, kInside, kNearEdge, kFar}, {"enter r", "exit r"}},
                      CrossingCase{"firstFixInsideEnters", true, true, {kInside}, {"enter r"}},
                      CrossingCase{"staysOutside", true, true, {kFar, kFar}, {}},
                      CrossingCase{"noEntries", false, true, {kInside, kFar, kInside, kFar}, {"exit r", "exit r"}},
                      CrossingCase{"noExits", true, false, {kInside, kFar, kInside}, {"enter r", "enter r"}},
                      CrossingCase{"neither", false, false, {kInside, kFar}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocationServiceTest, ARegionStartedWhileTheFixIsInsideDoesNotReportAnEntry) {
    // The fix comes before the start here, unlike in the cases above. The region therefore begins
    // as inside, the near-edge fix is no crossing, and the first report is the exit.
    LocationService::reportFix(CLLocation(kInside, 11));
    client->startMonitoringForRegion(circle("r", 48, 11, 100));
    heard();
    LocationService::reportFix(CLLocation(kNearEdge, 11));
    LocationService::reportFix(CLLocation(kFar, 11));
    EXPECT_EQ(heard(), (Strings{"exit r"}));
}

// Posts main-queue work at the first entry it hears, as the app's event path does.
class PostingRecorder : public Recorder {
public:
    void locationManagerDidEnterRegion(CLLocationManager& m, const std::shared_ptr<const CLRegion>& r) override {
        Recorder::locationManagerDidEnterRegion(m, r);
        // The lambda holds a bare this, so the recorder must outlive the drain that runs it; the
        // test keeps its own shared pointer for that. It appends directly to lines, without the
        // thread check.
        if (!posted) dispatch::main().async([this] { lines.push_back("main work"); });
        posted = true;
    }
    // Limits the extra work to one item, since the test looks for and removes a single "main work"
    // line.
    bool posted = false;
};

TEST_F(LocationServiceTest, AFixCrossingManyBoundariesLeavesTheMainQueueToOtherWorkAndKeepsItsOrder) {
    constexpr int kRegions = 300;
    auto posting = std::make_shared<PostingRecorder>();
    client->setDelegate(posting);
    // Raised first, because the default limit would refuse most of the 300 starts.
    LocationService::setRegionLimit(kRegions);
    Strings expected;
    for (int i = 0; i < kRegions; ++i) {
        // Starting at 1000 gives every identifier four digits, r1000 to r1299, so sorting by name
        // and by start order give the same sequence.
        const std::string id = "r" + std::to_string(1000 + i);
        client->startMonitoringForRegion(circle(id, 48, 11, 100));
        expected.push_back("enter " + id);
    }
    dispatch::main().drain();
    posting->lines.clear();

    // All three events are made before the queue is drained, so their callbacks wait together and
    // their relative order can be checked.
    LocationService::reportFix(CLLocation(kInside, 11));
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::denied);
    LocationService::reportError("lost");
    dispatch::main().drain();

    Strings& heard = posting->lines;
    const auto other = std::find(heard.begin(), heard.end(), "main work");
    ASSERT_NE(other, heard.end());
    // Work posted by the first callback ran before the fix's last callback...
    EXPECT_LT(other - heard.begin(), kRegions);
    // Removed after its position was checked: at index 300 or later, all entries would have come
    // before it. What remains must be exactly the service's own callbacks.
    heard.erase(other);
    // ...and the service's callbacks came in the order it made them.
    expected.push_back("authorization 2");
    expected.push_back("error lost");
    EXPECT_EQ(heard, expected);
    EXPECT_TRUE(posting->allOnMain);
}

TEST_F(LocationServiceTest, TheLastFixIsEveryClientsLocationUntilItIsLost) {
    EXPECT_EQ(client->location(), nullptr);
    LocationService::reportFix(CLLocation({1, 2}, 3, 4, 5, 6, std::chrono::system_clock::time_point{}));
    auto other = CLLocationManager::create();
    ASSERT_NE(other->location(), nullptr);
    EXPECT_EQ(other->location()->coordinate().longitude, 2);
    // The last number passed to the constructor is the speed, and the second coordinate is the
    // longitude. Distinct values expose any mix-up.
    EXPECT_EQ(other->location()->speed(), 6);
    LocationService::clearFix();
    EXPECT_EQ(client->location(), nullptr);
}

TEST_F(LocationServiceTest, InjectedCallbacksReachEveryLiveClientOnTheMainThread) {
    auto secondRecorder = std::make_shared<Recorder>();
    auto second = CLLocationManager::create();
    second->setDelegate(secondRecorder);
    // Only this client starts regions, yet the second one must hear their crossings too; the
    // "started" lines alone go to the client that asked.
    client->startMonitoringForRegion(circle("c", 0, 0, 1));
    client->startMonitoringForRegion(std::make_shared<CLBeaconRegion>("b"));
    heard();

    EXPECT_TRUE(LocationService::reportEnter("c"));
    EXPECT_TRUE(LocationService::reportExit("b"));
    // An unknown identifier returns false and posts nothing, as the expected list below has no
    // line for it.
    EXPECT_FALSE(LocationService::reportEnter("unknown"));
    EXPECT_TRUE(LocationService::reportMonitoringFailure(std::nullopt, "boom"));
    EXPECT_FALSE(LocationService::reportMonitoringFailure("unknown", "boom"));
    LocationService::reportError("lost");
    EXPECT_TRUE(recorder->lines.empty()) << "callbacks are posted, never made inside the call";

    const Strings expected{"enter c", "exit b (not circular)", "failed <nil> kCLErrorDomain 5 boom", "error lost"};
    EXPECT_EQ(heard(), expected);
    // Must follow heard(), whose drain delivers the callbacks of both clients.
    EXPECT_EQ(secondRecorder->lines, expected);
    EXPECT_TRUE(secondRecorder->allOnMain);
}

TEST_F(LocationServiceTest, AuthorizationChangesReachEveryClientOnceAndAreReadableAnywhere) {
    auto secondRecorder = std::make_shared<Recorder>();
    auto second = CLLocationManager::create();
    second->setDelegate(secondRecorder);
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedAlways);
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedAlways);  // no change: no report
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::denied);
    CLAuthorizationStatus seen{};
    // Reads the status from another thread, before the main queue has run. The join makes it safe
    // to read the result on the next line.
    std::thread([&] { seen = second->authorizationStatus(); }).join();
    EXPECT_EQ(seen, CLAuthorizationStatus::denied);
    // Each report reads the status as it stands when the delegate hears of it.
    EXPECT_EQ(heard(), (Strings{"authorization 2", "authorization 2"}));
    EXPECT_EQ(secondRecorder->lines, (Strings{"authorization 2", "authorization 2"}));
}

TEST_F(LocationServiceTest, TheDelegateIsHeldWeaklyAndAGoneClientHearsNothing) {
    std::weak_ptr<Recorder> weak = recorder;
    client->startMonitoringForRegion(circle("a", 0, 0, 1));  // posts "started a"
    // Drops the only strong reference while "started a" is still queued, so the callback will find
    // its delegate gone.
    recorder.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(client->delegate(), nullptr);

    auto lateRecorder = std::make_shared<Recorder>();
    auto late = CLLocationManager::create();
    late->setDelegate(lateRecorder);
    LocationService::reportEnter("a");
    // Here the client goes and its recorder stays, so the empty list below shows that it was the
    // client's end that silenced the callback.
    late.reset();
    dispatch::main().drain();  // both callbacks find nobody to call
    EXPECT_TRUE(lateRecorder->lines.empty());
}

class LocationServiceStateFolder : public LocationServiceTest {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run at the same time out of
        // each other's folders. The path must be set before the base SetUp(), which asks for it
        // through stateFolder().
        folder = std::filesystem::temp_directory_path() /
                 ("corelocation-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers of an earlier run with the same name before the base SetUp() could load
        // them.
        std::filesystem::remove_all(folder);
        LocationServiceTest::SetUp();
    }
    void TearDown() override {
        // The base goes first, so the service has left the folder before it is deleted.
        LocationServiceTest::TearDown();
        std::filesystem::remove_all(folder);
    }
    std::optional<std::string> stateFolder() const override { return folder.string(); }
    std::filesystem::path folder;
};

TEST_F(LocationServiceStateFolder, RegionsAndAuthorizationSurviveARestartButNothingElseDoes) {
    auto region = circle("home", 48.1, 11.5, 150);
    region->setNotifyOnExit(false);
    client->startMonitoringForRegion(region);
    // JSON has no number for NaN, so this radius checks that saving and loading can still carry
    // it.
    client->startMonitoringForRegion(circle("nan", 0, 0, std::nan("")));
    client->startMonitoringForRegion(std::make_shared<CLBeaconRegion>("beacon"));
    client->startMonitoringForRegion(circle("gone", 0, 0, 1));
    client->stopMonitoringForRegion(circle("gone", 0, 0, 1));
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedWhenInUse);
    // Lower than the number of regions held. The limit neither drops them at the restart nor
    // outlives it.
    LocationService::setRegionLimit(1);
    LocationService::reportFix(CLLocation(1, 1));

    LocationService::reset();  // the next launch

    EXPECT_EQ(identifiers(*client), (Strings{"beacon", "home", "nan"}));
    EXPECT_EQ(client->authorizationStatus(), CLAuthorizationStatus::authorizedWhenInUse);
    EXPECT_EQ(client->location(), nullptr);
    for (const auto& r : client->monitoredRegions()) {
        const auto c = std::dynamic_pointer_cast<const CLCircularRegion>(r);
        if (r->identifier() == "beacon") {
            EXPECT_EQ(c, nullptr);
        } else if (r->identifier() == "home") {
            EXPECT_EQ(c->center().latitude, 48.1);
            EXPECT_EQ(c->radius(), 150);
            EXPECT_TRUE(c->notifyOnEntry());
            EXPECT_FALSE(c->notifyOnExit());
        } else {
            // NaN is unequal even to itself, so an equality check would fail here.
            EXPECT_TRUE(std::isnan(c->radius()));
        }
    }
    // The limit went back to 20.
    client->startMonitoringForRegion(circle("more", 0, 0, 1));
    // Three restored regions and "more" make four; the limit of 1 set earlier would have refused
    // the last one.
    EXPECT_EQ(identifiers(*client).size(), 4u);

    // Without the folder the device starts empty.
    LocationService::synchronize();
    foundation::StateFolder::set(std::nullopt);
    LocationService::reset();
    EXPECT_TRUE(client->monitoredRegions().empty());
    EXPECT_EQ(client->authorizationStatus(), CLAuthorizationStatus::notDetermined);
}

TEST_F(LocationServiceStateFolder, AnUnreadableStateFileIsKeptAsideOnceWithOneLine) {
    const auto state = folder / "location" / "state.json";
    const std::string torn = *foundation::readFile(std::string(CORVELA_FIXTURES) + "/location-state-torn.json");
    // Written after SetUp() has already reset the service, so the reset below is the first to meet
    // the damaged file.
    foundation::writeFileAtomically(state.string(), torn);
    foundation::SystemLog::Capture log;
    LocationService::reset();
    LocationService::reset();  // a second launch finds nothing more to say
    EXPECT_TRUE(client->monitoredRegions().empty());
    EXPECT_EQ(client->authorizationStatus(), CLAuthorizationStatus::notDetermined);
    // An assertion that ends the test, because the next line reads the first element.
    ASSERT_EQ(log.lines().size(), 1u);
    const std::string line = log.lines()[0];
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(line.rfind("LocationService: cannot read " + state.string() + " (", 0), 0u) << line;
    EXPECT_NE(line.find("kept as " + state.string() + ".corrupt;"), std::string::npos) << line;
    EXPECT_NE(line.find("authorization reset to not determined"), std::string::npos) << line;
    // The copy set aside must match the damaged file byte for byte.
    EXPECT_EQ(foundation::readFile(state.string() + ".corrupt"), torn);
}

// Identifiers are bytes that the app chose: text with a lone surrogate (in its three-byte form)
// or bytes that are no text at all are kept and come back unchanged.
TEST_F(LocationServiceStateFolder, IdentifiersThatAreNotUtf8SurviveARestart) {
    // The literal is split after \xFF because b is a hex digit and would otherwise join the
    // escape. The explicit length 6 (three letters, the zero byte, two letters) keeps the string
    // from ending at its zero byte.
    const Strings ids{"\xED\xA0\x80", "a\xFF" "b", std::string("nul\0in", 6), "plain"};
    for (const auto& id : ids) client->startMonitoringForRegion(circle(id, 1, 2, 3));
    // A lone 0xC3 opens a two-byte UTF-8 sequence that never ends. A beacon is used so that the
    // second kind of region is covered as well.
    client->startMonitoringForRegion(std::make_shared<CLBeaconRegion>("\xC3"));
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedAlways);
    foundation::SystemLog::Capture log;
    LocationService::reset();  // the next launch
    Strings expected = ids;
    expected.push_back("\xC3");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(identifiers(*client), expected);
    // One odd identifier must not cost the rest of the saved state, so the authorization is
    // checked too.
    EXPECT_EQ(client->authorizationStatus(), CLAuthorizationStatus::authorizedAlways);
    // A silent log shows that the file was read normally and not set aside as unreadable.
    EXPECT_TRUE(log.lines().empty());
}

}  // namespace
