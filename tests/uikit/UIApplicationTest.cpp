/*
 * Exercises background tasks and the lookup of the shared application against a simulated device.
 * Tasks are begun and ended through UIApplication, while ApplicationDevice sets the time limit,
 * forces expiry and reports which tasks are open. Expiry by time limit is delivered through the
 * main queue, so a test has to drain that queue before it can see a handler run. The device state
 * is shared between tests, which is why the fixture resets it on both sides of each one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/dispatch/MainQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/PlatformException.h"
#include "platform/uikit/ApplicationDevice.h"
#include "platform/uikit/UIApplication.h"

namespace {

using uikit::ApplicationDevice;
using uikit::UIApplication;
using uikit::UIBackgroundTaskIdentifier;
using Ids = std::vector<UIBackgroundTaskIdentifier>;

class UIApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ApplicationDevice::reset();
        dispatch::main().drain();
    }
    void TearDown() override {
        // Reset comes before the drain. Handlers capture locals of the finished test by reference,
        // so their tasks must be forgotten before a due timer gets its turn on the queue.
        ApplicationDevice::reset();
        dispatch::main().drain();
    }
    // Fetched while the fixture is constructed, before SetUp resets the device; the tests rely on
    // the same pointer still working afterwards.
    std::shared_ptr<UIApplication> app = UIApplication::sharedApplication();
};

TEST_F(UIApplicationTest, TasksGetIncreasingIdentifiersFromOneAndEndOnce) {
    EXPECT_EQ(app->beginBackgroundTaskWithExpirationHandler({}), 1);
    EXPECT_EQ(app->beginBackgroundTaskWithExpirationHandler({}), 2);
    EXPECT_EQ(app->beginBackgroundTaskWithExpirationHandler({}), 3);
    app->endBackgroundTask(2);
    app->endBackgroundTask(2);
    app->endBackgroundTask(uikit::UIBackgroundTaskInvalid);
    EXPECT_EQ(ApplicationDevice::openBackgroundTasks(), (Ids{1, 3}));
    // Every request is recorded, including the repeated one and the invalid identifier, which
    // appears as 0, although neither changed the set of open tasks.
    EXPECT_EQ(ApplicationDevice::endBackgroundTaskRequests(), (Ids{2, 2, 0}));
    // An identifier is never handed out twice, also after tasks ended.
    EXPECT_EQ(app->beginBackgroundTaskWithExpirationHandler({}), 4);
}

TEST_F(UIApplicationTest, ATaskOpenAtTheTimeLimitExpiresOnTheMainThread) {
    // With a limit of zero a task is due as soon as it begins, so no test has to sleep.
    ApplicationDevice::setBackgroundTimeLimit(std::chrono::nanoseconds(0));
    std::vector<UIBackgroundTaskIdentifier> expired;
    bool onMain = false;
    // Declared ahead of the handler and captured by reference, because the identifier is known
    // only once begin returns. This works because the handler waits for the drain.
    UIBackgroundTaskIdentifier first = 0;
    first = app->beginBackgroundTaskWithExpirationHandler([&] {
        expired.push_back(first);
        onMain = dispatch::isMainThread();
        app->endBackgroundTask(first);
    });
    // The marker 99 would show up in the list if ending the task failed to cancel its expiry.
    const auto second = app->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(99); });
    app->endBackgroundTask(second);  // ended in time: its handler never runs

    EXPECT_TRUE(expired.empty()) << "expiry never runs inside begin";
    dispatch::main().drain();
    EXPECT_EQ(expired, (Ids{first}));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(ApplicationDevice::openBackgroundTasks().empty());
}

TEST_F(UIApplicationTest, TasksWithinTheDefaultLimitStayOpen) {
    bool expired = false;
    app->beginBackgroundTaskWithExpirationHandler([&] { expired = true; });
    dispatch::main().drain();
    EXPECT_FALSE(expired);
    EXPECT_EQ(ApplicationDevice::openBackgroundTasks(), (Ids{1}));
}

TEST_F(UIApplicationTest, EachTaskExpiresAtItsOwnLimitWhateverTheTasksBeforeIt) {
    std::vector<int> expired;
    ApplicationDevice::setBackgroundTimeLimit(std::chrono::hours(1));
    app->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(1); });
    // The limit is taken when a task begins: lowering it to zero here leaves task 1 with its hour,
    // while tasks 2, 3 and 4 are due at once. Task 3 is ended before the drain, so only 2 and 4
    // expire.
    ApplicationDevice::setBackgroundTimeLimit(std::chrono::nanoseconds(0));
    app->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(2); });
    const auto ended = app->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(3); });
    app->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(4); });
    app->endBackgroundTask(ended);
    dispatch::main().drain();
    EXPECT_EQ(expired, (std::vector<int>{2, 4}));
    // The handlers of 2 and 4 never end their tasks, so the device itself must have closed them.
    EXPECT_EQ(ApplicationDevice::openBackgroundTasks(), (Ids{1}));
    app->beginBackgroundTaskWithExpirationHandler([&] { expired.push_back(5); });  // still at the zero limit
    dispatch::main().drain();
    EXPECT_EQ(expired, (std::vector<int>{2, 4, 5}));
}

TEST_F(UIApplicationTest, TheRecordOfEndRequestsKeepsTheMostRecent) {
    // None of these identifiers was begun; requests are recorded all the same.
    for (UIBackgroundTaskIdentifier id = 1; id <= 5000; ++id) app->endBackgroundTask(id);
    const auto requests = ApplicationDevice::endBackgroundTaskRequests();
    ASSERT_EQ(requests.size(), 4096u);
    // The record holds 4096 entries and drops the oldest first, so after 5000 requests the first
    // one left is 905.
    EXPECT_EQ(requests.front(), 5000 - 4096 + 1);
    EXPECT_EQ(requests.back(), 5000);
}

TEST_F(UIApplicationTest, TheDeviceExpiresEveryOpenTaskInOrderAndEndsThoseTheHandlerLeftOpen) {
    std::vector<int> order;
    app->beginBackgroundTaskWithExpirationHandler([&] { order.push_back(1); });
    app->beginBackgroundTaskWithExpirationHandler([&] {
        order.push_back(2);
        // The literal 2 is valid because the reset in SetUp restarts numbering at 1. Task 1 is
        // deliberately left open by its handler.
        app->endBackgroundTask(2);
    });
    // Called on the main thread, this runs the handlers before it returns, so no drain is needed.
    ApplicationDevice::expireBackgroundTasks();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(ApplicationDevice::openBackgroundTasks().empty());

    ApplicationDevice::expireBackgroundTasks();  // nothing open: nothing runs again
    EXPECT_EQ(order.size(), 2u);
}

TEST_F(UIApplicationTest, ExpiryRequestedOffTheMainThreadRunsOnTheMainQueue) {
    bool onMain = false;
    app->beginBackgroundTaskWithExpirationHandler([&] { onMain = dispatch::isMainThread(); });
    // Joining first means the request has been made before the check. Had the handler run on the
    // worker, onMain would stay false and the check after the drain would fail.
    std::thread([] { ApplicationDevice::expireBackgroundTasks(); }).join();
    EXPECT_FALSE(onMain);
    dispatch::main().drain();
    EXPECT_TRUE(onMain);
}

TEST_F(UIApplicationTest, ResetForgetsOpenTasksSoTheirTimersFindNothing) {
    ApplicationDevice::setBackgroundTimeLimit(std::chrono::nanoseconds(0));
    bool stale = false;
    app->beginBackgroundTaskWithExpirationHandler([&] { stale = true; });
    ApplicationDevice::reset();
    ApplicationDevice::setBackgroundTimeLimit(std::chrono::hours(1));
    bool fresh = false;
    // Numbering restarts after a reset, so the old timer and the new task both refer to identifier
    // 1. A match on the number alone would expire the wrong task.
    EXPECT_EQ(app->beginBackgroundTaskWithExpirationHandler([&] { fresh = true; }), 1);
    dispatch::main().drain();  // the first task's timer is due; it must not expire the new task 1
    EXPECT_FALSE(stale);
    EXPECT_FALSE(fresh);
    EXPECT_EQ(ApplicationDevice::openBackgroundTasks(), (Ids{1}));
}

// The answer is a function, so its value is built inside the running test and not when the cases
// are registered.
struct LookupCase {
    const char* name;
    std::function<foundation::Value()> answer;  // none: the real lookup
    bool isApplication;
};

class SharedApplicationLookup : public UIApplicationTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(SharedApplicationLookup, AnswersWhatTheDeviceSays) {
    // An empty function leaves the device untouched, which exercises the real lookup.
    if (GetParam().answer) ApplicationDevice::setSharedApplicationValue(GetParam().answer());
    const auto value = UIApplication::valueForKeyPath("sharedApplication");
    // The cast yields null for an empty value, an object of another class and a string, even one
    // that spells the class name.
    const auto found = value.objectAs<UIApplication>();
    EXPECT_EQ(found != nullptr, GetParam().isApplication);
    if (found) {
        EXPECT_EQ(found.get(), UIApplication::sharedApplication().get());
    }
}

// The last argument turns each case name into the test's suffix, so names must be unique and
// limited to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SharedApplicationLookup,
    ::testing::Values(LookupCase{"application", nullptr, true},
                      LookupCase{"extension", [] { return foundation::Value(); }, false},
                      LookupCase{"otherKind", [] { return foundation::Value(foundation::Error::make("X", 1)); }, false},
                      LookupCase{"text", [] { return foundation::Value("UIApplication"); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIApplicationTest, AnUnknownKeyPathRaises) {
    // A path that is not known throws, unlike a known path without an application, which gives an
    // empty value.
    EXPECT_THROW(UIApplication::valueForKeyPath("delegate"), foundation::PlatformException);
}

}  // namespace
