// The facade: forwarding, the error object and its slot, the handler hand-over.
#include "GeofenceFixture.h"
#include "app/geofence/LocationManagerModule.h"

namespace geofence_test {
namespace {

using corvela::LocationManagerModule;
using ErrorSlot = std::shared_ptr<foundation::Error>;

class Facade : public GeofenceTest {
protected:
    std::shared_ptr<LocationManagerModule> facade(CLAuthorizationStatus status = CLAuthorizationStatus::authorizedAlways) {
        return std::make_shared<LocationManagerModule>(makeManager(status));
    }
};

enum class Op { single, list, emptyList };

struct ErrorCase {
    const char* name;
    std::int32_t status;
    bool available;
    Op op;
    std::int64_t code;
};

class FacadeError : public Facade, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(FacadeError, BecomesAnErrorObjectWithTheGenericDescription) {
    const auto& c = GetParam();
    auto f = facade(static_cast<CLAuthorizationStatus>(c.status));
    LocationService::setMonitoringAvailable(c.available);
    settle(*f->manager());
    const auto storedBefore = stored();

    for (bool withSlot : {true, false}) {
        ErrorSlot error;
        ErrorSlot* slot = withSlot ? &error : nullptr;
        bool ok = true;
        switch (c.op) {
            case Op::single: ok = f->addGeofenceWithIdentifier("x", 1, 2, 3, true, true, slot); break;
            case Op::list: ok = f->addGeofencesWithGeofences(List{definition("x", 1, 2, 3)}, slot); break;
            case Op::emptyList: ok = f->addGeofencesWithGeofences(List{}, slot); break;
        }
        EXPECT_FALSE(ok);
        if (!withSlot) continue;
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), "Corvela.GeofenceError");
        EXPECT_EQ(error->code(), c.code);
        EXPECT_TRUE(error->userInfo().empty());
        EXPECT_EQ(error->localizedDescription(),
                  "The operation couldn’t be completed. (Corvela.GeofenceError error " + std::to_string(c.code) + ".)");
    }
    settle(*f->manager());
    EXPECT_TRUE(f->getGeofences().empty());
    EXPECT_EQ(stored(), storedBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, FacadeError,
                         ::testing::Values(ErrorCase{"notDetermined", 0, true, Op::single, 0},
                                           ErrorCase{"denied", 2, true, Op::list, 0},
                                           ErrorCase{"restrictedEmptyList", 1, true, Op::emptyList, 0},
                                           ErrorCase{"unavailableSingle", 3, false, Op::single, 1},
                                           ErrorCase{"unavailableList", 4, false, Op::list, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Facade, SuccessLeavesTheSlotAsItWas) {
    auto f = facade();
    const auto earlier = foundation::Error::make("Earlier", 9);
    ErrorSlot slot = earlier;
    EXPECT_TRUE(f->addGeofenceWithIdentifier("a", 1, 2, 3, true, false, &slot));
    EXPECT_TRUE(f->addGeofencesWithGeofences(List{definition("b", 1, 2, 3)}, &slot));
    EXPECT_EQ(slot, earlier);
    EXPECT_EQ(f->addGeofenceWithIdentifier("c", 1, 2, 3, true, true, nullptr), true);
    const List ids = f->getGeofences();
    ASSERT_EQ(ids.size(), 3u);
    for (const auto& id : ids) EXPECT_TRUE(id.isText());
    EXPECT_FALSE(monitoredRegion("a")->notifyOnExit());
}

TEST_F(Facade, AnEmptyListWithAccessSucceedsAndRewritesTheStoredTable) {
    auto f = facade();
    EXPECT_FALSE(stored().has_value());
    EXPECT_TRUE(f->addGeofencesWithGeofences(List{}, nullptr));
    EXPECT_EQ(stored(), Value(Record{}));
    EXPECT_TRUE(f->getGeofences().empty());
}

TEST_F(Facade, ForwardsEveryOtherOperation) {
    auto f = facade(CLAuthorizationStatus::denied);
    EXPECT_FALSE(f->initialize());
    LocationService::setAuthorizationStatus(CLAuthorizationStatus::authorizedWhenInUse);
    EXPECT_TRUE(f->initialize());
    f->addGeofencesWithGeofences(List{definition("a", 0, 0, 1), definition("b", 0, 0, 1)}, nullptr);
    f->removeGeofenceWithIdentifier("a");
    EXPECT_EQ(f->getGeofences(), List{Value("b")});
    f->removeAllGeofences();
    EXPECT_TRUE(f->getGeofences().empty());

    f->manager()->locationManagerDidEnterRegion(
        *f->manager()->locationManager(),
        std::make_shared<corelocation::CLCircularRegion>(corelocation::CLLocationCoordinate2D{}, 1, "e"));
    f->endGeofenceBackgroundTaskWithTaskId(1.5);
    EXPECT_EQ(uikit::ApplicationDevice::endBackgroundTaskRequests(), std::vector<std::int64_t>{1});
}

TEST_F(Facade, ASecondHandlerReplacesTheFirstWhichIsThenReleased) {
    auto f = facade();
    auto firstOwned = std::make_shared<int>(0);
    std::weak_ptr<int> firstAlive = firstOwned;
    int firstCalls = 0, secondCalls = 0;
    f->setGeofenceEventHandler([owned = std::move(firstOwned), &firstCalls](const Value&) { ++firstCalls; });
    f->manager()->locationManagerDidExitRegion(
        *f->manager()->locationManager(),
        std::make_shared<corelocation::CLCircularRegion>(corelocation::CLLocationCoordinate2D{}, 1, "e"));
    settle(*f->manager());
    EXPECT_EQ(firstCalls, 1);
    EXPECT_FALSE(firstAlive.expired());

    f->setGeofenceEventHandler([&secondCalls](const Value&) { ++secondCalls; });
    settle(*f->manager());
    EXPECT_TRUE(firstAlive.expired()) << "the manager let go of the first handler";
    f->manager()->locationManagerDidExitRegion(
        *f->manager()->locationManager(),
        std::make_shared<corelocation::CLCircularRegion>(corelocation::CLLocationCoordinate2D{}, 1, "e"));
    settle(*f->manager());
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 1);
}

}  // namespace
}  // namespace geofence_test
