/*
 * Exercises the device's activity store from two sides: through the typed Activity handles an app
 * uses, and through the raw records, journal, log and saved file beneath them. The store is one
 * shared object, so the fixture resets it around each test; tests of persistence first call
 * useFolder, then use reload to play the next run of the app. Updates and ends finish later than
 * the call that makes them, so tests wait on what the call returns before checking its effect, and
 * call synchronize where the file has to catch up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/activitykit/Activity.h"
#include "platform/foundation/StateFolder.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/SystemLog.h"
#include "shared/LiveTimerWidgetAttributes.h"

namespace activitykit {
namespace {

using corvela::LiveTimerWidgetAttributes;
using State = LiveTimerWidgetAttributes::ContentState;
using Timer = Activity<LiveTimerWidgetAttributes>;
using Kind = ActivityStore::Event::Kind;
using nlohmann::json;

// A second attributes type, to show that the device files activities by type. Its attributes
// refuse to encode when asked to, as a type whose encoder fails would.
struct OtherAttributes {
    struct ContentState {
        double value = 0;
        void encode(foundation::Encoder& e) const { e.container()->encode(value, {"value", std::nullopt}); }
        static ContentState decode(const foundation::Decoder& d) { return {d.container()->decodeDouble({"value", std::nullopt})}; }
        friend bool operator==(const ContentState&, const ContentState&) = default;
    };
    std::string label;
    bool refuseEncoding = false;

    void encode(foundation::Encoder& e) const {
        // Throws before anything is written. The text comes back at the end of the description
        // that the refused-request test expects.
        if (refuseEncoding)
            throw foundation::CodingError(foundation::CodingError::Kind::InvalidValue, std::nullopt, "label refused");
        e.container()->encode(label, {"label", std::nullopt});
    }
    // Only the label is encoded, so a decoded value has refuseEncoding back at false.
    static OtherAttributes decode(const foundation::Decoder& d) { return {d.container()->decodeString({"label", std::nullopt})}; }
};

}  // namespace
}  // namespace activitykit

// A specialization of std::hash cannot be declared inside activitykit, so both namespaces are
// closed here and opened again below. It has to come before the first use that would instantiate
// the hash for this type.
template <>
struct std::hash<activitykit::OtherAttributes::ContentState> {
    std::size_t operator()(const activitykit::OtherAttributes::ContentState& s) const { return std::hash<double>{}(s.value); }
};

namespace activitykit {
namespace {

// A type that no longer meets the concept stops the build here, before any test runs.
static_assert(ActivityAttributes<LiveTimerWidgetAttributes>);
static_assert(ActivityAttributes<OtherAttributes>);

// The store outlives each test, so without a reset on both sides the activities, journal and
// settings of one test would show up in the next. TearDown also runs after a failed ASSERT.
class ActivityStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::StateFolder::set(std::nullopt);
        store().reset();
    }
    void TearDown() override {
        foundation::StateFolder::set(std::nullopt);
        store().reset();
        // The directory goes last, when the folder setting no longer names it. The name is empty
        // in tests that never called useFolder.
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }

    static ActivityStore& store() { return ActivityStore::shared(); }

    // Gives the device a fresh state folder for this test.
    std::string useFolder() {
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable string. The
        // pointer it returns points into that string, and folder_ takes its own copy.
        std::string pattern = (std::filesystem::temp_directory_path() / "activitykit-test-XXXXXX").string();
        folder_ = mkdtemp(pattern.data());
        foundation::StateFolder::set(folder_);
        return folder_;
    }

    // The journal without its listed and wait entries, which come from looking and waiting; what
    // remains are the steps of requests, updates and ends.
    static std::vector<Kind> changes() {
        std::vector<Kind> kinds;
        for (const auto& e : store().journal())
            if (e.kind != Kind::listed && e.kind != Kind::wait) kinds.push_back(e.kind);
        return kinds;
    }

    std::string folder_;
};

// Keeps the order of the list, so comparing the result checks order as well as membership.
std::vector<std::string> idsOf(const std::vector<Timer>& activities) {
    std::vector<std::string> ids;
    for (const auto& a : activities) ids.push_back(a.id());
    return ids;
}

TEST_F(ActivityStoreTest, ListsActivitiesInRequestOrderWithTheirKeyedEncoding) {
    // A state with realistic numbers: the times are in milliseconds, so 900000 is 15 minutes of
    // break already taken, and a breakStart of 0 means that no break is in progress.
    const auto first = Timer::request({"Timer"}, State(1700000000000, 0, 900000));
    const auto second = Timer::request({"Other"}, State(1, 2, 3));

    EXPECT_NE(first.id(), second.id());
    EXPECT_EQ(idsOf(Timer::activities()), (std::vector{first.id(), second.id()}));
    EXPECT_EQ(Timer::activities()[1].attributes().name, "Other");
    EXPECT_EQ(Timer::activities()[1].contentState(), State(1, 2, 3));

    // What a reader with only the type's definition sees.
    const auto records = store().records("LiveTimerWidgetAttributes");
    // An ASSERT, because indexing into a shorter list below would be undefined behaviour.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, first.id());
    EXPECT_EQ(records[0].attributes, json({{"name", "Timer"}}));
    EXPECT_EQ(records[0].contentState,
              foundation::JSON({{"timerStart", 1700000000000.0}, {"breakStart", 0.0}, {"breakLength", 900000.0}}));
    EXPECT_EQ(foundation::JSONDecoder::decode<State>(records[0].contentState), State(1700000000000, 0, 900000));
    EXPECT_EQ(records[0].state, ActivityState::active);
}

TEST_F(ActivityStoreTest, KeepsEachAttributesTypeApart) {
    const auto timer = Timer::request({"Timer"}, State(1, 0, 0));
    const auto other = Activity<OtherAttributes>::request({"x"}, {5});

    EXPECT_EQ(idsOf(Timer::activities()), std::vector{timer.id()});
    ASSERT_EQ(Activity<OtherAttributes>::activities().size(), 1u);
    EXPECT_EQ(Activity<OtherAttributes>::activities()[0].id(), other.id());
    // The store files records under the bare type name, without the namespaces around it.
    EXPECT_EQ(store().records("OtherAttributes").size(), 1u);

    other.end(std::nullopt, DismissalPolicy::immediate).wait();
    EXPECT_EQ(idsOf(Timer::activities()), std::vector{timer.id()});
}

TEST_F(ActivityStoreTest, RefusedRequestsCarryADescriptionAndStartNothing) {
    const auto busy = foundation::Error::withDescription("test.Device", 7, "The device is busy");
    // Each row arranges one reason for refusal, makes one request and gives the exact description
    // the error must carry. The last row joins the store's own prefix with the text thrown by
    // OtherAttributes::encode.
    const struct {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> request;
        std::string description;
    } cases[] = {
        {"turned off", [] { store().setActivitiesEnabled(false); },
         [] { Timer::request({"Timer"}, State(1, 0, 0)); }, "Live Activities are turned off on this device."},
        {"failure set up", [&] { store().failNextRequest(busy); }, [] { Timer::request({"Timer"}, State(1, 0, 0)); },
         "The device is busy"},
        {"push asked for", [] {}, [] { Timer::request({"Timer"}, State(1, 0, 0), PushType::token); },
         "Push updates for Live Activities are not available on this device."},
        {"attributes refuse to encode", [] {},
         [] { Activity<OtherAttributes>::request({"x", true}, {1}); },
         "The activity could not be encoded: label refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the row before. If activities stayed turned off after the first row, the second
        // would be refused for that reason and not with "The device is busy".
        store().reset();
        c.arrange();
        try {
            c.request();
            // Reached only when the request did not throw. It records a failure without leaving
            // the loop, so the remaining rows still run.
            ADD_FAILURE() << "the request went through";
        } catch (const ActivityError& e) {
            EXPECT_EQ(e.error()->localizedDescription(), c.description);
        }
        EXPECT_TRUE(store().records("LiveTimerWidgetAttributes").empty());
        EXPECT_TRUE(store().records("OtherAttributes").empty());
        // Not even a request entry may be journaled for a request that was refused.
        EXPECT_EQ(changes(), std::vector<Kind>{});
    }

    // A failure set up is the given error object, and only the next request gets it.
    store().reset();
    store().failNextRequest(busy);
    try {
        Timer::request({"Timer"}, State(1, 0, 0));
        ADD_FAILURE() << "the request went through";
    } catch (const ActivityError& e) {
        // Compares the error itself, where the rows above compare only its description.
        EXPECT_EQ(e.error(), busy);
    }
    EXPECT_NO_THROW(Timer::request({"Timer"}, State(1, 0, 0)));
}

TEST_F(ActivityStoreTest, UpdatesAndEndsLandLaterAndInCallOrder) {
    const auto activity = Timer::request({"Timer"}, State(1, 0, 0));
    const auto first = activity.update(State(2, 0, 0));
    const auto second = activity.update(State(3, 4, 0));
    const auto ended = activity.end(State(5, 0, 0), DismissalPolicy::immediate);
    // The handle can still be used after the end was asked for: this update neither throws nor
    // hangs, but finishes without being applied.
    const auto late = activity.update(State(6, 0, 0));
    // Waits for the last change only. Since changes land in call order, the three before it must
    // be done by then, which the next line checks.
    late.wait();
    EXPECT_TRUE(first.isDone() && second.isDone() && ended.isDone());

    std::vector<ActivityStore::Event> finishes;
    for (const auto& e : store().journal())
        if (e.kind == Kind::updateFinish || e.kind == Kind::endFinish) finishes.push_back(e);
    // Three updates and one end give four finishes, including the one for the update that came too
    // late.
    ASSERT_EQ(finishes.size(), 4u);
    EXPECT_EQ(finishes[0].contentState, foundation::JSONEncoder::encode(State(2, 0, 0)));
    EXPECT_EQ(finishes[1].contentState, foundation::JSONEncoder::encode(State(3, 4, 0)));
    EXPECT_EQ(finishes[2].kind, Kind::endFinish);
    EXPECT_EQ(finishes[2].contentState, foundation::JSONEncoder::encode(State(5, 0, 0)));
    // An update that finds the activity gone changes nothing.
    EXPECT_EQ(finishes[3].kind, Kind::updateFinish);
    EXPECT_FALSE(finishes[3].applied);
    EXPECT_TRUE(Timer::activities().empty());
    // The store went through timerStart 2, 3 and 5, yet with the activity gone the handle answers
    // with the 1 it was requested with.
    EXPECT_EQ(activity.contentState(), State(1, 0, 0));  // the last state this handle knew
}

TEST_F(ActivityStoreTest, WaitingIsJournaledBeforeTheWaiterBlocks) {
    const auto activity = Timer::request({"Timer"}, State(1, 0, 0));
    activity.update(State(2, 0, 0)).wait();
    std::vector<Kind> kinds;
    // Unlike changes(), this keeps the wait entries, since they are what the test is about. One
    // request and one awaited update leave four entries: request, updateBegin, and then wait and
    // updateFinish in either order.
    for (const auto& e : store().journal())
        if (e.kind != Kind::listed) kinds.push_back(e.kind);
    ASSERT_EQ(kinds.size(), 4u);
    EXPECT_EQ(kinds[0], Kind::request);
    EXPECT_EQ(kinds[1], Kind::updateBegin);
    // The change may land before or after the caller starts waiting.
    EXPECT_TRUE((kinds[2] == Kind::wait && kinds[3] == Kind::updateFinish) ||
                (kinds[2] == Kind::updateFinish && kinds[3] == Kind::wait));
}

TEST_F(ActivityStoreTest, ActivitiesOutliveTheAppUntilEnded) {
    const std::string folder = useFolder();
    store().reset();
    const auto activity = Timer::request({"Timer"}, State(1700000000000, 0, 0));
    // JSON has no number for NaN, so this checks that the store saves it in a form that decodes to
    // NaN again.
    const double nan = std::nan("");
    activity.update(State(1700000000000, 1700000100000, nan)).wait();

    store().reload();  // the next run of the app
    const auto found = Timer::activities();
    ASSERT_EQ(idsOf(found), std::vector{activity.id()});
    EXPECT_EQ(found[0].attributes().name, "Timer");
    // Checked field by field, because NaN equals nothing: comparing whole states would fail even
    // for the right one.
    const State state = found[0].contentState();
    EXPECT_EQ(state.breakStart, 1700000100000);
    EXPECT_TRUE(std::isnan(state.breakLength));

    // The device's own file, as a reader that links nothing of the app finds it.
    const auto file = foundation::readFile(folder + "/activities/activities.json");
    ASSERT_TRUE(file);
    const json saved = json::parse(*file);
    ASSERT_EQ(saved["activities"].size(), 1u);
    EXPECT_EQ(saved["activities"][0]["type"], "LiveTimerWidgetAttributes");
    EXPECT_EQ(saved["activities"][0]["attributes"], json({{"name", "Timer"}}));

    // Ends the activity through a handle found after the reload, as an app would that no longer
    // has the one from its request. The second reload shows that the end reached the file and not
    // just memory.
    found[0].end(std::nullopt, DismissalPolicy::immediate).wait();
    store().reload();
    EXPECT_TRUE(Timer::activities().empty());
}

// The store writes each record's text once and joins them: the file must stay exactly the
// whole store's indented dump, whatever mix of read, requested, updated and ended records.
TEST_F(ActivityStoreTest, TheFileIsTheIndentedDumpOfTheWholeStore) {
    const std::string folder = useFolder();
    const std::string path = folder + "/activities/activities.json";
    std::filesystem::create_directories(folder + "/activities");
    // The name holds a non-ASCII letter, quotes and a line break, so the records also test that
    // escaping matches that of a full dump.
    const auto stored = [](const std::string& id, double start) {
        return json{{"id", id}, {"type", "LiveTimerWidgetAttributes"}, {"state", "active"},
                    {"attributes", {{"name", "Zeit \u00fc \"quoted\"\nline"}}},
                    {"contentState", {{"timerStart", start}, {"breakStart", 0.0}, {"breakLength", 900000.0}}}};
    };
    {
        // The enclosing braces destroy the stream, which flushes the text to disk before the store
        // reads it.
        std::ofstream out(path);
        out << json{{"activities", {stored("A", 1), stored("B", 2), stored("C", 3)}}}.dump();  // compact, as others write
    }
    store().reload();
    // Parses the file, dumps it again with an indent of two and a final line break, and demands
    // the same bytes. It returns the parsed content, so each call checks the format and also
    // serves the check of values.
    const auto canonical = [&] {
        const auto file = foundation::readFile(path);
        EXPECT_TRUE(file);
        EXPECT_EQ(*file, foundation::JSON::parse(*file).dump(2) + "\n");
        return foundation::JSON::parse(*file);
    };

    auto running = Timer::activities();
    ASSERT_EQ(running.size(), 3u);
    // Changes the middle record, B, so that a rewritten record has to join up with unchanged ones
    // on both sides.
    running[1].update(State(5, 6, 7)).wait();
    store().synchronize();
    EXPECT_EQ(canonical()["activities"][1]["contentState"]["breakStart"], 6);

    const auto added = Timer::request({"Timer"}, State(8, 0, 0));
    // With A ended and a new activity added at the back, the order must be B, C, new. C was never
    // touched, so it must still equal what was first written.
    running[0].end(std::nullopt, DismissalPolicy::immediate).wait();
    store().synchronize();
    const json after = canonical();
    ASSERT_EQ(after["activities"].size(), 3u);
    EXPECT_EQ(after["activities"][0]["id"], "B");
    EXPECT_EQ(after["activities"][1], stored("C", 3));
    EXPECT_EQ(after["activities"][2]["id"], added.id());

    for (const auto& a : Timer::activities()) a.end(std::nullopt, DismissalPolicy::immediate).wait();
    // The empty store is a case of its own: a dump writes an empty array as [] on one line, with
    // no records to join.
    store().synchronize();
    EXPECT_TRUE(canonical()["activities"].empty());
}

TEST_F(ActivityStoreTest, AnUnreadableStoreIsKeptAsideAndNothingRuns) {
    const std::string folder = useFolder();
    foundation::writeFileAtomically(folder + "/activities/activities.json", "{not json");
    store().reload();
    // The capture starts after reload, so the line expected below is caught only if the store
    // reads its file at the first listing and not in reload itself.
    foundation::SystemLog::Capture log;

    EXPECT_TRUE(Timer::activities().empty());
    EXPECT_TRUE(std::filesystem::exists(folder + "/activities/activities.json.corrupt"));
    // One unreadable file gives one line, however often the store is asked afterwards in this
    // test.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("is not an activity store"), std::string::npos);
}

// A record of the app's type that does not decode could not have come from the app: it leaves
// the store, so that the app's list, its ends and the display all see the same records.
TEST_F(ActivityStoreTest, ARecordOfTheAppsTypeThatDoesNotDecodeLeavesTheStoreForTheKeptAsideFile) {
    const std::string folder = useFolder();
    const std::string path = folder + "/activities/activities.json";
    // Copied into the test's own folder, because the store rewrites the file it reads and the
    // fixture must stay as it is. It mixes a record that does not decode, its identifier ending in
    // 1, with one that does, ending in 2.
    foundation::writeFileAtomically(
        path, *foundation::readFile(std::string(CORVELA_FIXTURES) + "/activities-undecodable.json"));
    store().reload();
    foundation::SystemLog::Capture log;

    const std::string good = "00000000-0000-4000-8000-000000000002";
    EXPECT_EQ(idsOf(Timer::activities()), std::vector{good});
    const auto raw = store().records("LiveTimerWidgetAttributes");  // as the display reads them
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0].id, good);
    ASSERT_EQ(log.lines().size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // beginning of the line.
    EXPECT_EQ(log.lines()[0].rfind("activitykit: 1 activity of type LiveTimerWidgetAttributes in " + path, 0), 0u)
        << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("kept as " + path + ".corrupt"), std::string::npos);
    const json aside = json::parse(*foundation::readFile(path + ".corrupt"));
    ASSERT_EQ(aside["activities"].size(), 1u);
    EXPECT_EQ(aside["activities"][0]["id"], "00000000-0000-4000-8000-000000000001");
    // Reading alone has already rewritten the main file without the record that was put aside; no
    // update or end has been made yet.
    EXPECT_EQ(json::parse(*foundation::readFile(path))["activities"].size(), 1u);

    for (const auto& activity : Timer::activities()) activity.end(std::nullopt, DismissalPolicy::immediate).wait();
    store().reload();
    EXPECT_TRUE(store().records("LiveTimerWidgetAttributes").empty()) << "stopping ends everything there is";
    // Still the one line from the first read: the record is gone from the file, so the second read
    // finds nothing to report.
    EXPECT_EQ(log.lines().size(), 1u);
}

// Two records under one identifier (a file written by hand or by another tool): the first is the
// activity, the later one could never be ended and leaves the store for the kept-aside file.
TEST_F(ActivityStoreTest, ARepeatedIdentifierLeavesTheStoreSoThatEndingEverythingEmptiesIt) {
    const std::string folder = useFolder();
    const std::string path = folder + "/activities/activities.json";
    const auto record = [](const std::string& id, double timerStart) {
        return json{{"id", id}, {"type", "LiveTimerWidgetAttributes"}, {"state", "active"},
                    {"attributes", {{"name", "Timer"}}},
                    {"contentState", {{"timerStart", timerStart}, {"breakStart", 0.0}, {"breakLength", 0.0}}}};
    };
    const std::string x = "00000000-0000-4000-8000-00000000000A", y = "00000000-0000-4000-8000-00000000000B";
    foundation::writeFileAtomically(
        path, json{{"activities", {record(x, 1000), record(y, 2000), record(x, 3000)}}}.dump());
    store().reload();
    foundation::SystemLog::Capture log;

    const auto activities = Timer::activities();
    EXPECT_EQ(idsOf(activities), (std::vector{x, y}));
    // 1000 and not 3000: the earlier record of x is the one that stays.
    EXPECT_EQ(activities[0].contentState().timerStart, 1000);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "activitykit: 1 activity in " + path + " repeats the identifier of an earlier one (" + x +
                                  ") and left the store; kept as " + path + ".corrupt");
    const json aside = json::parse(*foundation::readFile(path + ".corrupt"));
    ASSERT_EQ(aside["activities"].size(), 1u);
    // The record put aside is whole, with its own state, so what left the store can still be
    // looked up.
    EXPECT_EQ(aside["activities"][0]["contentState"]["timerStart"], 3000);

    // Ends one activity per listed handle. A second x left in the store would survive this and
    // fail the check after the reload.
    for (const auto& activity : activities) activity.end(std::nullopt, DismissalPolicy::immediate).wait();
    store().reload();
    EXPECT_TRUE(store().records("LiveTimerWidgetAttributes").empty());
}

// When the first record of an identifier cannot be decoded and leaves, a later one under the
// same identifier is still a repeat: it leaves too, and reading the store never throws.
TEST_F(ActivityStoreTest, ARepeatOfARecordThatCannotBeDecodedLeavesWithIt) {
    const std::string folder = useFolder();
    const std::string path = folder + "/activities/activities.json";
    // The state lacks breakStart and breakLength, so decoding it throws.
    const json broken = {{"id", "a"}, {"type", "LiveTimerWidgetAttributes"}, {"state", "active"},
                         {"attributes", {{"name", "Timer"}}}, {"contentState", {{"timerStart", 1}}}};
    // Given a complete state, this copy would decode by itself. Were repeats sought only after
    // undecodable records had been dropped, it would pass as the sole "a" and be listed.
    json repeat = broken;
    repeat["contentState"] = {{"timerStart", 1.0}, {"breakStart", 0.0}, {"breakLength", 0.0}};
    foundation::writeFileAtomically(path, json{{"activities", {broken, repeat}}}.dump());
    store().reload();
    foundation::SystemLog::Capture log;

    EXPECT_TRUE(Timer::activities().empty());
    // One line for each reason: the record that does not decode, and the repeat.
    EXPECT_EQ(log.lines().size(), 2u);
    store().synchronize();
    EXPECT_TRUE(json::parse(*foundation::readFile(path))["activities"].empty());
}

TEST_F(ActivityStoreTest, AFailedSaveLeavesNoTemporaryFile) {
    const std::string folder = useFolder();
    const std::string path = folder + "/activities/activities.json";
    const auto activity = Timer::request({"Timer"}, State(1, 0, 0));
    // Makes sure that the first save is finished, so that no pending write can put the file back
    // after it is removed below.
    store().synchronize();
    std::filesystem::remove(path);
    // Puts a directory where the file belongs, and one with something in it. A finished temporary
    // file cannot be renamed over a directory, so the save fails at its last step, when there is a
    // temporary file to clean up.
    std::filesystem::create_directories(path + "/in-the-way");
    foundation::SystemLog::Capture log;
    // The wait returns normally although the save fails: the failure goes to the log and not to
    // the caller.
    activity.update(State(2, 0, 0)).wait();
    store().synchronize();
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    ASSERT_EQ(log.lines().size(), 1u);
    // The words in brackets are the system's own text for the error.
    EXPECT_EQ(log.lines()[0], "activitykit: cannot write " + path + " (Is a directory)");
    std::filesystem::remove_all(path);
}

}  // namespace
}  // namespace activitykit
