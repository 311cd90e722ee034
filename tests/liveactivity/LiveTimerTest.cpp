/*
 * Checks that LiveTimer requests, updates and ends timer activities according to the system
 * version and the activities already running. The tests call the controller and judge it by the
 * store's records, the store's journal of events and the text captured from standard output. A
 * request has taken effect when updateWidget returns, but updates and ends are made by a separate
 * task, so a test has to call waitFor before it reads their results. The store, the state folder
 * and the system version are shared by the whole process, which is why the fixture sets them back
 * before and after each test.
 */
#include "app/liveactivity/LiveTimer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>

#include "platform/activitykit/Activity.h"
#include "platform/activitykit/SystemVersion.h"
#include "platform/foundation/StateFolder.h"
#include "shared/LiveTimerWidgetAttributes.h"

namespace corvela {
namespace {

using activitykit::ActivityStore;
using activitykit::SystemVersion;
using State = LiveTimerWidgetAttributes::ContentState;
using LiveActivity = activitykit::Activity<LiveTimerWidgetAttributes>;
using Event = ActivityStore::Event;
using Kind = Event::Kind;

constexpr const char* kNotSupported = "Dynamic Island and live activities not supported\n";

ActivityStore& store() { return ActivityStore::shared(); }

// Same number, sign of zero and NaN-ness: the values went through untouched.
bool sameValue(double a, double b) {
    // NaN compares unequal even to itself, so it is settled before the == below: two NaNs match,
    // one alone does not.
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    // 0.0 == -0.0 holds, so the sign bit is compared too; sameValue(0.0, -0.0) is false.
    return a == b && std::signbit(a) == std::signbit(b);
}

// Goes field by field through sameValue, because a plain == would fail on NaN and let a lost minus
// sign of zero through.
void expectSameState(const State& actual, const State& expected) {
    EXPECT_TRUE(sameValue(actual.timerStart, expected.timerStart)) << actual.timerStart;
    EXPECT_TRUE(sameValue(actual.breakStart, expected.breakStart)) << actual.breakStart;
    EXPECT_TRUE(sameValue(actual.breakLength, expected.breakLength)) << actual.breakLength;
}

// Decodes the JSON the store holds, so a comparison with these states also covers the way through
// the encoder. The order is that of the store's records.
std::vector<State> storedStates() {
    std::vector<State> states;
    for (const auto& r : store().records("LiveTimerWidgetAttributes"))
        states.push_back(foundation::JSONDecoder::decode<State>(r.contentState));
    return states;
}

std::size_t count(const std::vector<Event>& journal, Kind kind) {
    // count_if returns a signed number; the cast lets the result be compared with unsigned
    // literals such as 2u.
    return static_cast<std::size_t>(std::count_if(journal.begin(), journal.end(), [&](const Event& e) { return e.kind == kind; }));
}

// The journal without list readings and waits: what changed the store, in order.
std::vector<Event> changes() {
    std::vector<Event> result;
    for (const auto& e : store().journal())
        if (e.kind != Kind::listed && e.kind != Kind::wait) result.push_back(e);
    return result;
}

// Position of the first event of `kind` for activity `id`; fails the test when there is none.
std::size_t indexOf(const std::vector<Event>& journal, Kind kind, const std::string& id) {
    for (std::size_t i = 0; i < journal.size(); ++i)
        if (journal[i].kind == kind && journal[i].id == id) return i;
    // ADD_FAILURE marks the test as failed but does not leave the function. The size returned next
    // is one past the last event, which taskThatRereadTheList checks for before it uses the
    // position.
    ADD_FAILURE() << "no event of kind " << static_cast<int>(kind) << " for " << id;
    return journal.size();
}

// The thread of the task that made the first change of `kind` for `id`, after checking that it
// is not the caller's and that this task read the list itself before that change.
std::thread::id taskThatRereadTheList(const std::vector<Event>& journal, Kind kind, const std::string& id) {
    const std::size_t at = indexOf(journal, kind, id);
    if (at == journal.size()) return {};
    const std::thread::id task = journal[at].thread;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that has to return one.
    EXPECT_NE(task, std::this_thread::get_id()) << "the change was made by the call itself, not by a task";
    // Searches only the events before the change and only those of the task's thread. The reading
    // made by the call itself, on the test's thread, therefore does not count.
    EXPECT_TRUE(std::any_of(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(at),
                            [&](const Event& e) { return e.kind == Kind::listed && e.thread == task; }))
        << "the task acted on a list it did not read when it ran";
    return task;
}

class LiveTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::StateFolder::set(std::nullopt);
        // A version that has live activities, so a test that sets none takes the supported path.
        SystemVersion::setCurrent({17, 0, 0});
        store().reset();
    }
    void TearDown() override {
        foundation::StateFolder::set(std::nullopt);
        SystemVersion::setCurrent({17, 0, 0});
        store().reset();
        // Only a test that made a directory fills folder_. The directory goes last, when the state
        // folder no longer points to it.
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    // Two activities running before the controller is called, as an earlier call left them.
    std::pair<std::string, std::string> twoRunning() {
        // Requested directly and not through timer_, with a state that differs from what the tests
        // send later, so an activity the controller missed would show.
        const auto first = LiveActivity::request({"Timer"}, State(1, 0, 0));
        const auto second = LiveActivity::request({"Timer"}, State(1, 0, 0));
        // Drops the two requests from the journal, so that what follows in it comes from the
        // controller and a count of 0 requests can be expected.
        store().clearJournal();
        return {first.id(), second.id()};
    }

    static void waitFor(Kind kind, std::size_t n) {
        // At least n events, counted over the whole journal and not from the moment of the call:
        // to wait for a second update, ask for 2. A failed ASSERT_TRUE leaves this function only,
        // and the test body goes on.
        ASSERT_TRUE(store().waitForJournal([&](const std::vector<Event>& j) { return count(j, kind) >= n; }))
            << "the store never saw " << n << " events of kind " << static_cast<int>(kind);
    }

    std::string folder_;
    LiveTimer timer_;
};

TEST_F(LiveTimerTest, BelowSixteenOneOnlySaysSoAndTouchesNothing) {
    // Requested while the version is still 17.0.0, so that there is a running activity the calls
    // below could wrongly change.
    const auto running = LiveActivity::request({"Timer"}, State(1, 0, 0));
    // 16.0.9 is the case next to the limit: a high patch number does not make up for the minor
    // number being 0.
    for (const SystemVersion version : {SystemVersion{15, 6, 0}, SystemVersion{16, 0, 0}, SystemVersion{16, 0, 9}}) {
        SCOPED_TRACE(version.description());
        SystemVersion::setCurrent(version);
        store().clearJournal();

        testing::internal::CaptureStdout();
        timer_.updateWidget(2, 0, 0);
        timer_.updateWidget(3, 0, 0);
        timer_.stopWidget();
        // One line for each of the two updateWidget calls. stopWidget writes nothing.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(kNotSupported) + kNotSupported);

        // Not even the list is read below 16.1.
        EXPECT_TRUE(store().journal().empty());
        // Still the state it was requested with, neither 2 nor 3 from the two calls.
        EXPECT_EQ(storedStates(), std::vector{State(1, 0, 0)});
    }
}

// One controller sees the system change under it: what it may do follows the version of the
// moment of each call.
TEST_F(LiveTimerTest, TheVersionIsCheckedOnEveryCall) {
    // The course expected: at 17.0 the first call requests an activity; at 16.0 the update only
    // writes the line and the stop does nothing; at 16.1 the last call updates the activity of the
    // first, which ends at 3.
    testing::internal::CaptureStdout();
    timer_.updateWidget(1, 0, 0);
    SystemVersion::setCurrent({16, 0, 0});
    timer_.updateWidget(2, 0, 0);
    timer_.stopWidget();
    SystemVersion::setCurrent({16, 1, 0});
    timer_.updateWidget(3, 0, 0);
    // One update is enough to wait for, since the first call was a request and the second was
    // turned away.
    waitFor(Kind::updateFinish, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kNotSupported);
    // Had the stop at 16.0 gone ahead, its end would be in the journal.
    EXPECT_EQ(count(store().journal(), Kind::endBegin), 0u);
    EXPECT_EQ(storedStates(), std::vector{State(3, 0, 0)});
}

TEST_F(LiveTimerTest, WithNoneRunningRequestsOneTimerWithTheStateAndNoUpdate) {
    SystemVersion::setCurrent({16, 1, 0});  // the first version that has them, checked anew
    testing::internal::CaptureStdout();
    timer_.updateWidget(1700000000000, 0, 900000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // No wait is needed here: the request is made within the call, before updateWidget returns.
    const auto records = store().records("LiveTimerWidgetAttributes");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].attributes, nlohmann::json({{"name", "Timer"}}));
    EXPECT_EQ(storedStates(), std::vector{State(1700000000000, 0, 900000)});
    const auto changed = changes();
    // ASSERT, because the next line reads the first element. A single change also shows that the
    // request was not followed by an update with the same state.
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].kind, Kind::request);
}

TEST_F(LiveTimerTest, ValuesPassUnchangedThroughRequestAndUpdate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Plain zeros, negative zeros, negative numbers and NaN: values that a check for "not set", a
    // clamp or a careless conversion would alter.
    const State cases[] = {{0, 0, 0}, {-0.0, -0.0, -0.0}, {-1700000000000, -1, -900000}, {nan, nan, nan}};
    for (const State& values : cases) {
        SCOPED_TRACE(testing::Message() << values.timerStart << " " << values.breakStart << " " << values.breakLength);
        // With the store empty again, the first call of each round is a request and not an update
        // of the last round's activity.
        store().reset();
        timer_.updateWidget(values.timerStart, values.breakStart, values.breakLength);  // requests
        ASSERT_EQ(storedStates().size(), 1u);
        expectSameState(storedStates()[0], values);

        // 7 occurs in none of the cases, so finding the case's values again afterwards proves that
        // the update wrote them and that they are not left over from the request.
        timer_.updateWidget(7, 7, 7);
        // Without this wait the two update tasks could be under way together, and the 7s might
        // land last.
        waitFor(Kind::updateFinish, 1);
        timer_.updateWidget(values.timerStart, values.breakStart, values.breakLength);  // updates
        waitFor(Kind::updateFinish, 2);
        ASSERT_EQ(storedStates().size(), 1u);
        expectSameState(storedStates()[0], values);
    }
}

TEST_F(LiveTimerTest, UpdatesEveryRunningActivityOneAfterAnother) {
    const auto [first, second] = twoRunning();
    testing::internal::CaptureStdout();
    timer_.updateWidget(1700000000000, 1700000500000, 60000);
    waitFor(Kind::updateFinish, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // One copy for the checks that follow, since positions can be compared only within the same
    // journal.
    const auto journal = store().journal();
    EXPECT_EQ(count(journal, Kind::request), 0u);
    // waitFor proved at least two; this proves there were no more.
    EXPECT_EQ(count(journal, Kind::updateBegin), 2u);
    // The first in the list first; the second starts only once the task has waited for the
    // first and the first has landed. Updates started together would begin before either.
    EXPECT_LT(indexOf(journal, Kind::updateBegin, first), indexOf(journal, Kind::updateBegin, second));
    EXPECT_LT(indexOf(journal, Kind::wait, first), indexOf(journal, Kind::updateBegin, second));
    EXPECT_LT(indexOf(journal, Kind::updateFinish, first), indexOf(journal, Kind::updateBegin, second));
    EXPECT_EQ(storedStates(), (std::vector{State(1700000000000, 1700000500000, 60000), State(1700000000000, 1700000500000, 60000)}));
    // The call itself only read the list; one task of its own updated both, in turn.
    ASSERT_FALSE(journal.empty());
    // The journal was cleared just before the call, so its first event is the first thing the call
    // did.
    EXPECT_EQ(journal.front().kind, Kind::listed);
    EXPECT_EQ(journal.front().thread, std::this_thread::get_id());
    const std::thread::id task = taskThatRereadTheList(journal, Kind::updateBegin, first);
    // The same thread for both updates: one task worked through the list, not one task for each
    // activity.
    EXPECT_EQ(journal[indexOf(journal, Kind::updateBegin, second)].thread, task);
}

TEST_F(LiveTimerTest, AFailedRequestWritesOneLineAndTheNextCallRequestsAgain) {
    const struct {
        const char* name;
        // Makes the store refuse: the first case fails a single request, the second switches
        // activities off until they are switched on again.
        std::function<void()> refuse;
        std::string line;
    } cases[] = {
        {"failure", [] { store().failNextRequest(foundation::Error::withDescription("test.Device", 3, "The device is busy")); },
         "Failed to start activity: The device is busy\n"},
        {"turned off", [] { store().setActivitiesEnabled(false); },
         "Failed to start activity: Live Activities are turned off on this device.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store().reset();
        c.refuse();
        testing::internal::CaptureStdout();
        timer_.updateWidget(1, 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line);
        // A refused request leaves no record behind, so the next call finds nothing running and
        // has to request again.
        EXPECT_TRUE(storedStates().empty());

        // Needed by the "turned off" case. In the other the refusal was used up by the first call.
        store().setActivitiesEnabled(true);
        testing::internal::CaptureStdout();
        timer_.updateWidget(2, 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        // The state is that of the second call; the refused state 1 is not delivered later.
        EXPECT_EQ(storedStates(), std::vector{State(2, 0, 0)});
    }
}

TEST_F(LiveTimerTest, StopEndsEveryActivityOneAfterAnotherDismissedAtOnce) {
    const auto [first, second] = twoRunning();
    testing::internal::CaptureStdout();
    timer_.stopWidget();
    // The ends are made by a task, so the journal is read only after both have finished.
    waitFor(Kind::endFinish, 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const auto journal = store().journal();
    const std::thread::id task = taskThatRereadTheList(journal, Kind::endBegin, first);
    EXPECT_EQ(journal[indexOf(journal, Kind::endBegin, second)].thread, task);
    // The same three orders as for updates: the second end begins after the first has begun, has
    // been waited for and has finished.
    EXPECT_LT(indexOf(journal, Kind::endBegin, first), indexOf(journal, Kind::endBegin, second));
    EXPECT_LT(indexOf(journal, Kind::wait, first), indexOf(journal, Kind::endBegin, second));
    EXPECT_LT(indexOf(journal, Kind::endFinish, first), indexOf(journal, Kind::endBegin, second));
    for (const auto& e : journal) {
        if (e.kind == Kind::endBegin) {
            // A null state in the event means that the activity was ended without being given a
            // last state to show.
            EXPECT_TRUE(e.contentState.is_null()) << "an end with a final state";
        }
    }
    // Dismissed at once: gone from the device as each end lands.
    EXPECT_TRUE(LiveActivity::activities().empty());
    // Asked of the store as well as of the activity list, so an activity that was ended but still
    // kept on record would fail here.
    EXPECT_TRUE(store().records("LiveTimerWidgetAttributes").empty());
}

TEST_F(LiveTimerTest, StopWithNoneRunningDoesNothingVisible) {
    testing::internal::CaptureStdout();
    timer_.stopWidget();
    waitFor(Kind::listed, 1);  // the end task has read the empty list
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The list reading just waited for is in the journal, but changes() leaves it out, so an empty
    // result means no request, update or end.
    EXPECT_TRUE(changes().empty());
}

TEST_F(LiveTimerTest, AnActivityFromTheLastRunIsUpdatedNotRequestedAgain) {
    // mkdtemp writes the directory's real name over the six X's, so it needs a buffer it may
    // change, which a string literal is not.
    std::string pattern = (std::filesystem::temp_directory_path() / "liveactivity-test-XXXXXX").string();
    // Kept in the fixture so that TearDown removes the directory even when an ASSERT ends the test
    // early.
    folder_ = mkdtemp(pattern.data());
    foundation::StateFolder::set(folder_);
    store().reset();

    timer_.updateWidget(1700000000000, 0, 0);
    const auto requested = store().records("LiveTimerWidgetAttributes");
    ASSERT_EQ(requested.size(), 1u);

    store().reload();  // the app runs again; the device kept its activities
    store().clearJournal();
    // A new controller knows nothing of the first one's call, so it can learn of the running
    // activity only from the store's list.
    LiveTimer next;
    next.updateWidget(1700000000000, 1700000300000, 0);
    waitFor(Kind::updateFinish, 1);

    EXPECT_EQ(count(store().journal(), Kind::request), 0u);
    const auto records = store().records("LiveTimerWidgetAttributes");
    ASSERT_EQ(records.size(), 1u);
    // The same id shows that it is the activity of the first run, not a new one that took its
    // place.
    EXPECT_EQ(records[0].id, requested[0].id);
    EXPECT_EQ(storedStates(), std::vector{State(1700000000000, 1700000300000, 0)});
    // As the device keeps it: the state's keys in their encoding order.
    store().reload();
    // Compared as text, so the order of the keys counts, and so does the type of the numbers:
    // dump() writes a double with its fraction, 0.0 where an integer would be 0.
    EXPECT_EQ(store().records("LiveTimerWidgetAttributes").at(0).contentState.dump(),
              R"({"timerStart":1700000000000.0,"breakStart":1700000300000.0,"breakLength":0.0})");
}

}  // namespace
}  // namespace corvela
