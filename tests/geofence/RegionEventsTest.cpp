// Region events: how they are built, buffered and delivered, their background tasks, and the
// callbacks that only log.
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "GeofenceFixture.h"
#include "platform/corelocation/CLBeaconRegion.h"
#include "platform/foundation/Error.h"
#include "platform/uikit/UIApplication.h"

namespace geofence_test {
namespace {

using corelocation::CLCircularRegion;
using corelocation::CLLocation;
using uikit::ApplicationDevice;
using Ids = std::vector<uikit::UIBackgroundTaskIdentifier>;

// Collects what the handler receives; read it after settle(), which orders it after the queue.
struct Received {
    std::vector<Value> events;
    // Once one event arrives off the event queue this stays false, so a single check at the end
    // covers every delivery.
    bool allOnEventQueue = true;

    // The returned handler keeps a pointer to this object and a reference to the manager. Both
    // must stay in place for as long as events may still be delivered.
    LocationManager::EventHandler handler(LocationManager& m) {
        return [this, &m](const Value& e) {
            allOnEventQueue = allOnEventQueue && m.eventQueue().isCurrent();
            events.push_back(e);
        };
    }
    Strings identifiers() const {
        Strings ids;
        for (const auto& e : events) ids.push_back(e.objectForKey("identifier")->text());
        return ids;
    }
};

// The manager is made in SetUp, so whatever a test changes in the device or the application
// afterwards is met by a finished manager with its first restore behind it.
class RegionEvents : public GeofenceTest {
protected:
    void SetUp() override {
        GeofenceTest::SetUp();
        m = makeManager();
    }
    // Starts a region as another part of the app would, so that the table does not hold it.
    static void monitorElsewhere(std::shared_ptr<const corelocation::CLRegion> region) {
        corelocation::CLLocationManager::create()->startMonitoringForRegion(region);
    }
    static std::shared_ptr<CLCircularRegion> circle(const std::string& id, double lat = 48, double lon = 11) {
        return std::make_shared<CLCircularRegion>(corelocation::CLLocationCoordinate2D{lat, lon}, 100, id);
    }
    // Calls the delegate method directly on the calling thread and leaves the service out of it.
    // The region therefore needs neither an add nor monitoring, and a test can choose the thread
    // and the exact order of events.
    void enter(const std::string& id) { m->locationManagerDidEnterRegion(*m->locationManager(), circle(id)); }

    std::shared_ptr<LocationManager> m;
};

// Wall-clock milliseconds since the epoch, the unit of an event's timestamp, so that two readings
// can bracket it.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The location fix is made 2500 ms old, with -1 for course and speed. The test follows it through
// the service and the event queue into the record the handler receives.
TEST_F(RegionEvents, AnEntryWithAFixCarriesTheFixAsReported) {
    m->addGeofence("home", 48, 11, 100, true, true);
    LocationService::reportFix(CLLocation({48.5, 11.5}, 520.5, 12.5, -1, -1, std::chrono::system_clock::now() -
                                                                                  std::chrono::milliseconds(2500)));
    Received got;
    m->setGeofenceEventHandler(got.handler(*m));
    settle(*m);
    // Adding the region has logged that monitoring started. Clearing that line lets the check at
    // the end demand the entry line alone.
    log.clear();

    const auto before = nowMs();
    ASSERT_TRUE(LocationService::reportEnter("home"));
    settle(*m);
    const auto after = nowMs();

    ASSERT_EQ(got.events.size(), 1u);
    const Value& e = got.events[0];
    EXPECT_EQ(e.asRecord().size(), 5u);
    EXPECT_EQ(e.objectForKey("identifier"), Value("home"));
    EXPECT_EQ(e.objectForKey("action"), Value("ENTER"));
    EXPECT_TRUE(e.objectForKey("timestamp")->isInteger());
    EXPECT_GE(e.objectForKey("timestamp")->integerValue(), before);
    EXPECT_LE(e.objectForKey("timestamp")->integerValue(), after);
    EXPECT_TRUE(e.objectForKey("backgroundTaskId")->isInteger());
    // The first background task of the test gets number 1. It is still open after delivery: the
    // manager leaves ending it to whoever received the event.
    EXPECT_EQ(e.objectForKey("backgroundTaskId")->integerValue(), 1);
    EXPECT_EQ(ApplicationDevice::openBackgroundTasks(), Ids{1});

    const Record& place = e.objectForKey("location")->asRecord();
    EXPECT_EQ(place.size(), 7u);
    for (const char* key : {"latitude", "longitude", "altitude", "accuracy", "bearing", "speed"})
        EXPECT_TRUE(place.at(key).isDouble()) << key;
    EXPECT_EQ(place.at("latitude"), Value(48.5));
    EXPECT_EQ(place.at("altitude"), Value(520.5));
    EXPECT_EQ(place.at("accuracy"), Value(12.5));
    EXPECT_EQ(place.at("bearing"), Value(-1.0)) << "an invalid course passes as reported";
    EXPECT_EQ(place.at("speed"), Value(-1.0));
    EXPECT_TRUE(place.at("age").isInteger());
    // Age is in milliseconds and is measured when the event is built. Time goes on after the
    // location fix is made, so 2500 is a lower bound and not an exact value.
    EXPECT_GE(place.at("age").integerValue(), 2500);
    EXPECT_EQ(logLines(), Strings{"📍 didEnterRegion: home"});
    EXPECT_TRUE(got.allOnEventQueue);
}

// Without a location fix the region's own centre supplies latitude and longitude as doubles. The
// other five fields are fixed integers, so altitude is the integer 0 here but a double when there
// is a fix. Code that reads events must accept both kinds.
TEST_F(RegionEvents, WithoutAFixTheLocationFallsBackToTheCentreAndIntegers) {
    // The table does not hold this region: it makes an event all the same.
    monitorElsewhere(circle("elsewhere", 47.25, 8.5));
    Received got;
    m->setGeofenceEventHandler(got.handler(*m));
    LocationService::clearFix();
    ASSERT_TRUE(LocationService::reportExit("elsewhere"));
    settle(*m);

    ASSERT_EQ(got.events.size(), 1u);
    EXPECT_EQ(got.events[0].objectForKey("action"), Value("EXIT"));
    const Record& place = got.events[0].objectForKey("location")->asRecord();
    EXPECT_TRUE(place.at("latitude").isDouble());
    EXPECT_EQ(place.at("latitude"), Value(47.25));
    EXPECT_EQ(place.at("longitude"), Value(8.5));
    for (const auto& [key, value] : std::vector<std::pair<const char*, std::int64_t>>{
             {"altitude", 0}, {"accuracy", -1}, {"bearing", -1}, {"speed", -1}, {"age", 0}}) {
        EXPECT_TRUE(place.at(key).isInteger()) << key;
        EXPECT_EQ(place.at(key).integerValue(), value) << key;
    }
    EXPECT_TRUE(log.contains("📍 didExitRegion: elsewhere"));
}

// Events in a row share nothing of an earlier event's location that differs from theirs: not
// the kind of a value, not the sign of a zero.
TEST_F(RegionEvents, EachEventCarriesItsOwnLocationWhateverCameJustBefore) {
    Received got;
    m->setGeofenceEventHandler(got.handler(*m));
    // The callbacks come straight from here, within a millisecond or so: the same age each time.
    const auto at = std::chrono::system_clock::now() + std::chrono::hours(1);
    LocationService::reportFix(CLLocation({48.5, 11.5}, 0.0, 5, 1, 1, at));
    enter("a");
    enter("a");
    // The values 0.0 and -0.0 compare equal, so a location kept from the previous event and
    // matched with == would pass for this one. The checks below use signbit because an equality
    // check would miss the difference.
    LocationService::reportFix(CLLocation({48.5, 11.5}, -0.0, 5, 1, 1, at));
    enter("a");
    LocationService::clearFix();
    enter("a");
    settle(*m);

    ASSERT_EQ(got.events.size(), 4u);
    const auto place = [&](std::size_t i) { return got.events[i].objectForKey("location")->asRecord(); };
    for (std::size_t i : {0u, 1u}) {
        EXPECT_TRUE(place(i).at("altitude").isDouble());
        EXPECT_FALSE(std::signbit(place(i).at("altitude").doubleValue())) << i;
        EXPECT_EQ(place(i).at("latitude"), Value(48.5));
    }
    EXPECT_TRUE(std::signbit(place(2).at("altitude").doubleValue()));
    EXPECT_TRUE(place(3).at("altitude").isInteger());
    EXPECT_EQ(place(3).at("accuracy").integerValue(), -1);
    EXPECT_EQ(place(3).at("latitude"), Value(48.0));
    EXPECT_EQ(place(3).at("age"), Value(std::int64_t{0}));
    EXPECT_TRUE(place(0).at("age").integerValue() < 0) << "a fix from the future gives a negative age";
}

// The region's kind is tested before anything else happens: no event, no log line and no
// background task. The settle and clear come first because starting to monitor the beacon logs a
// line of its own.
TEST_F(RegionEvents, ARegionThatIsNotCircularLeavesNoTrace) {
    monitorElsewhere(std::make_shared<corelocation::CLBeaconRegion>("beacon"));
    Received got;
    m->setGeofenceEventHandler(got.handler(*m));
    settle(*m);
    log.clear();
    LocationService::reportEnter("beacon");
    LocationService::reportExit("beacon");
    settle(*m);
    EXPECT_TRUE(got.events.empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(ApplicationDevice::openBackgroundTasks().empty());
}

// Without a handler the buffer keeps 20 events and drops the oldest. Of r1 to r25, r1 to r5 are
// lost and r6 to r25 are delivered in order. Each event opened its task before it was buffered, so
// the first one delivered carries task 6, and the tasks of the dropped five remain open.
TEST_F(RegionEvents, TwentyFiveEventsBeforeTheHandlerKeepTheLastTwentyAndTheFirstFiveExpire) {
    for (int i = 1; i <= 25; ++i) enter("r" + std::to_string(i));
    settle(*m);
    Received got;
    m->setGeofenceEventHandler(got.handler(*m));
    settle(*m);

    Strings expected;
    for (int i = 6; i <= 25; ++i) expected.push_back("r" + std::to_string(i));
    EXPECT_EQ(got.identifiers(), expected);
    for (std::size_t i = 0; i < got.events.size(); ++i)
        EXPECT_EQ(got.events[i].objectForKey("backgroundTaskId")->integerValue(), static_cast<std::int64_t>(i + 6));

    // The script ends the tasks of the events it received; the dropped ones only expire.
    for (const auto& e : got.events) m->endGeofenceBackgroundTask(e.objectForKey("backgroundTaskId")->doubleValue());
    EXPECT_EQ(ApplicationDevice::openBackgroundTasks(), (Ids{1, 2, 3, 4, 5}));
    log.clear();
    // Tasks 1 to 5 belong to events that no handler saw, so no one could end them. Expiry logs one
    // line for each and closes them.
    ApplicationDevice::expireBackgroundTasks();
    EXPECT_EQ(log.lines(), Strings(5, "⚠️ Background Task Expired!"));
    EXPECT_TRUE(ApplicationDevice::openBackgroundTasks().empty());

    // Later events go straight to the handler, after the buffered ones.
    enter("late");
    settle(*m);
    EXPECT_EQ(got.identifiers().back(), "late");
    EXPECT_EQ(got.events.size(), 21u);
}

// Both handlers are installed before anything settles, yet the buffered event goes to the first.
// Installing a handler claims what is waiting at that point, and the second one finds the buffer
// already emptied.
TEST_F(RegionEvents, AReplacedHandlerHearsNothingMoreAndTheNewOneNothingAtOnce) {
    Received first, second;
    enter("buffered");
    m->setGeofenceEventHandler(first.handler(*m));
    m->setGeofenceEventHandler(second.handler(*m));
    settle(*m);
    EXPECT_EQ(first.identifiers(), Strings{"buffered"});
    EXPECT_TRUE(second.events.empty());
    enter("after");
    settle(*m);
    EXPECT_EQ(first.identifiers(), Strings{"buffered"});
    EXPECT_EQ(second.identifiers(), Strings{"after"});
}

// The event waits in the buffer while its task runs out. Expiry ends the task but does not
// withdraw the event, so a handler may receive the number of a task that is already closed.
TEST_F(RegionEvents, AnExpiredTasksEventIsStillDeliveredWithItsIdentifier) {
    // This has to be set before the event, because the limit concerns the task that the event
    // opens.
    ApplicationDevice::setBackgroundTimeLimit(std::chrono::nanoseconds(0));
    enter("slow");
    settle(*m);  // the limit passes: the expiry handler logs and ends the task
    EXPECT_TRUE(log.contains("⚠️ Background Task Expired!"));
    EXPECT_EQ(ApplicationDevice::endBackgroundTaskRequests(), Ids{1});
    EXPECT_TRUE(ApplicationDevice::openBackgroundTasks().empty());

    Received got;
    m->setGeofenceEventHandler(got.handler(*m));
    settle(*m);
    ASSERT_EQ(got.events.size(), 1u);
    EXPECT_EQ(got.events[0].objectForKey("backgroundTaskId")->integerValue(), 1);
    // The manager keeps no record of open tasks: the script's late end reaches the system again.
    m->endGeofenceBackgroundTask(1);
    EXPECT_EQ(ApplicationDevice::endBackgroundTaskRequests(), (Ids{1, 1}));
}

// answer stands in for the lookup of the shared application: one row gives null, the other an
// object that is not an application.
struct NoApplicationCase {
    const char* name;
    std::function<Value()> answer;
};

class WithoutApplication : public RegionEvents, public ::testing::WithParamInterface<NoApplicationCase> {};

TEST_P(WithoutApplication, EventsCarryTheInvalidTaskAndEndingDoesNothing) {
    // The manager already exists at this point, so the change takes effect only because the
    // application is looked up anew for each event and each end.
    ApplicationDevice::setSharedApplicationValue(GetParam().answer());
    Received got;
    m->setGeofenceEventHandler(got.handler(*m));
    enter("x");
    settle(*m);
    ASSERT_EQ(got.events.size(), 1u);
    // 0 is the number of an invalid task. The event is still delivered, so a missing application
    // costs the background time but not the event.
    EXPECT_EQ(got.events[0].objectForKey("backgroundTaskId"), Value(0));
    EXPECT_TRUE(ApplicationDevice::openBackgroundTasks().empty());
    // 1 would be a plausible task number, yet no request is made, because there is no application
    // to receive it.
    m->endGeofenceBackgroundTask(1);
    EXPECT_TRUE(ApplicationDevice::endBackgroundTaskRequests().empty());
}

INSTANTIATE_TEST_SUITE_P(Lookups, WithoutApplication,
                         ::testing::Values(NoApplicationCase{"extension", [] { return Value(); }},
                                           NoApplicationCase{"otherKind",
                                                             [] { return Value(foundation::Error::make("X", 1)); }}),
                         [](const auto& info) { return std::string(info.param.name); });

// taskId is a double, the type the ending call takes. requests lists the numbers that must reach
// the system, and it is empty when the call has to be ignored.
struct EndCase {
    const char* name;
    double taskId;
    Ids requests;  // what reaches the system
};

class EndTask : public RegionEvents, public ::testing::WithParamInterface<EndCase> {};

// Four events open tasks 1 to 4, then one number is ended. The expected open list drops the
// requested number if it is there: 3.9 leaves 1, 2 and 4, while 77 reaches the system but leaves
// all four open.
TEST_P(EndTask, TruncatesTowardZeroAndPassesOnlyRealIdentifiers) {
    for (int i = 0; i < 4; ++i) enter("e" + std::to_string(i));
    settle(*m);
    m->endGeofenceBackgroundTask(GetParam().taskId);
    EXPECT_EQ(ApplicationDevice::endBackgroundTaskRequests(), GetParam().requests);
    Ids open{1, 2, 3, 4};
    std::erase_if(open, [&](auto id) { return !GetParam().requests.empty() && id == GetParam().requests[0]; });
    EXPECT_EQ(ApplicationDevice::openBackgroundTasks(), open);
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// Fractions are cut toward zero, so 0.9 and -0.5 become 0, the invalid task, and are dropped. NaN,
// the infinities, 2^63 and -1e300 have no 64-bit value. Converting them is undefined in C++, so
// they must be turned away before the cast and not after it.
INSTANTIATE_TEST_SUITE_P(
    Numbers, EndTask,
    ::testing::Values(EndCase{"threePointNine", 3.9, {3}},
                      EndCase{"two", 2.0, {2}},
                      EndCase{"invalid", 0.0, {}},
                      EndCase{"belowOneTruncatesToInvalid", 0.9, {}},
                      EndCase{"negativeFraction", -0.5, {}},
                      EndCase{"unknown", 77, {77}},
                      EndCase{"notANumber", std::nan(""), {}},
                      EndCase{"infinity", kInf, {}},
                      EndCase{"minusInfinity", -kInf, {}},
                      EndCase{"twoToThe63", 9223372036854775808.0, {}},
                      EndCase{"hugeNegative", -1e300, {}},
                      // -2^63 has a 64-bit value; it names no task.
                      EndCase{"minusTwoToThe63", -9223372036854775808.0, {std::numeric_limits<std::int64_t>::min()}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RegionEvents, AuthorisationChangesLogAndRestoreOnlyWhenGranted) {
    m->addGeofence("kept", 0, 0, 1, true, true);
    // "stored" is written behind the manager's back, so it can enter the table only through a
    // restore. That makes it the sign of whether a change of status ran one.
    store(Value(Record{{"kept", Value(Record{{"latitude", 0.0}, {"longitude", 0.0}, {"radius", 1.0}})},
                       {"stored", Value(Record{{"latitude", 1.0}, {"longitude", 2.0}, {"radius", 3.0}})}}));
    settle(*m);
    log.clear();
    const auto journalBefore = journal();

    // Losing access leaves both sides alone: the table keeps "kept", and the journal shows that
    // nothing was stopped.
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::denied);
    settle(*m);
    EXPECT_EQ(log.lines(), Strings{"📍 authorizationStatus changed: 2"});
    EXPECT_EQ(table(*m), Strings{"kept"});
    EXPECT_EQ(journal(), journalBefore);

    log.clear();
    // The status line comes first and the restore follows. One start is logged, for "stored",
    // since "kept" is still monitored.
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedAlways);
    settle(*m);
    EXPECT_EQ(log.lines(), (Strings{"📍 authorizationStatus changed: 3", "📍 didStartMonitoringFor: stored"}));
    EXPECT_EQ(table(*m), (Strings{"kept", "stored"}));

    log.clear();
    // Both regions are monitored by now, so no start follows. The warning that initialize logs for
    // this status does not appear here either.
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedWhenInUse);
    settle(*m);
    EXPECT_EQ(log.lines(), Strings{"📍 authorizationStatus changed: 4"});
}

// A failure may come without a region, and then the line says <nil> in place of an identifier. An
// error made from a domain and a code alone is logged with the general sentence that names both.
TEST_F(RegionEvents, CallbacksThatOnlyLog) {
    monitorElsewhere(std::make_shared<corelocation::CLBeaconRegion>("beacon"));
    settle(*m);
    log.clear();
    auto& client = *m->locationManager();
    m->locationManagerDidStartMonitoringForRegion(client, std::make_shared<corelocation::CLBeaconRegion>("beacon"));
    LocationService::reportMonitoringFailure("beacon", "Region unavailable");
    LocationService::reportMonitoringFailure(std::nullopt, "No region");
    LocationService::reportError("Fix lost");
    settle(*m);
    // This call goes straight to the delegate and logs at once, so it comes after the settle;
    // otherwise its line could land ahead of the reported ones.
    m->locationManagerMonitoringDidFailForRegion(client, nullptr, foundation::Error::make("kCLErrorDomain", 4));
    EXPECT_EQ(log.lines(), (Strings{"📍 didStartMonitoringFor: beacon",
                                    "⚠️ monitoringDidFailFor beacon: Region unavailable",
                                    "⚠️ monitoringDidFailFor <nil>: No region",
                                    "⚠️ Location manager error: Fix lost",
                                    "⚠️ monitoringDidFailFor <nil>: The operation couldn’t be completed. "
                                    "(kCLErrorDomain error 4.)"}));
}

// The identifier and the error text are full of percent signs. If either were used as a format
// string, "%%" would shrink to "%" and "%s" would look for an argument that is not there. The
// lines must show them unchanged.
TEST_F(RegionEvents, IdentifiersAreLoggedAsDataNeverAsFormats) {
    const std::string id = "100%s %n %@ %d%%";
    m->addGeofence(id, 48, 11, 100, true, true);
    settle(*m);
    LocationService::reportEnter(id);
    LocationService::reportMonitoringFailure(id, "%s");
    settle(*m);
    EXPECT_TRUE(log.contains("📍 didStartMonitoringFor: " + id));
    EXPECT_TRUE(log.contains("📍 didEnterRegion: " + id));
    EXPECT_TRUE(log.contains("⚠️ monitoringDidFailFor " + id + ": %s"));
}

// The service takes one region here and reports the second as a failure afterwards. That report is
// only logged: "second" stays in the table and in the stored copy, so being listed does not prove
// that a region is monitored.
TEST_F(RegionEvents, RegionsPastTheServiceLimitStayInTheTableWithAFailureLine) {
    LocationService::setRegionLimit(1);
    m->addGeofences(List{definition("first", 0, 0, 1), definition("second", 0, 0, 1)});
    settle(*m);
    EXPECT_EQ(table(*m), (Strings{"first", "second"}));
    EXPECT_EQ(sorted(storedIdentifiers()), (Strings{"first", "second"}));
    EXPECT_TRUE(log.contains("⚠️ monitoringDidFailFor second: The operation couldn’t be completed. "
                             "(kCLErrorDomain error 5.)"));
}

// Events made on another thread reach the handler on the event queue, each once, in order.
TEST_F(RegionEvents, EventsFromACallbackThreadReachTheHandlerOnTheEventQueue) {
    Received got;
    m->setGeofenceEventHandler(got.handler(*m));
    std::thread([&] {
        for (int i = 0; i < 30; ++i) enter("t" + std::to_string(i));
    }).join();
    settle(*m);
    ASSERT_EQ(got.events.size(), 30u);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(got.identifiers()[i], "t" + std::to_string(i));
    EXPECT_TRUE(got.allOnEventQueue);
}

// Installing the handler while events arrive: nothing is lost or repeated, and the order holds,
// wherever the installation falls among the events.
TEST_F(RegionEvents, InstallingTheHandlerWhileEventsArriveLosesAndRepeatsNothing) {
    Received got;
    std::thread events([&] {
        for (int i = 0; i < 20; ++i) enter("r" + std::to_string(i));
    });
    // The installation runs on its own thread and may fall before, between or after the events.
    // The expected list is the same in each case, so the hand-over from buffer to handler must
    // keep buffered events ahead of new ones.
    std::thread installer([&] { m->setGeofenceEventHandler(got.handler(*m)); });
    events.join();
    installer.join();
    settle(*m);
    Strings expected;
    for (int i = 0; i < 20; ++i) expected.push_back("r" + std::to_string(i));
    EXPECT_EQ(got.identifiers(), expected);
    EXPECT_TRUE(got.allOnEventQueue);
}

}  // namespace
}  // namespace geofence_test
