/*
 * Drives the built extension from the outside. A record goes from the shared ActivityStore to an
 * ExtensionHost, which loads the library and turns the record into a scene; the host's Renderer
 * then draws one presentation of it as text or SVG, and Renderer's static calls tell which link a
 * tap opens. Drawings take the clock as an argument, in milliseconds, so the expected texts don't
 * depend on when the tests run. Store and system version outlive a single test, so the fixture
 * resets both before and after.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/activitykit/ActivityStore.h"
#include "platform/activitykit/SystemVersion.h"
#include "platform/foundation/StateFolder.h"
#include "platform/foundation/JSONCoding.h"
#include "platform/widgetkit/ExtensionHost.h"
#include "shared/LiveTimerWidgetAttributes.h"

namespace {

using activitykit::ActivityStore;
using activitykit::SystemVersion;
using corvela::LiveTimerWidgetAttributes;
using widgetkit::ExtensionHost;
using widgetkit::Presentation;
using widgetkit::Renderer;

constexpr double kStart = 1'700'000'000'000;

// The built libGlancepane.so, loaded as the system loads it, drawing an activity the device keeps.
class GlancepanePluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        foundation::StateFolder::set(std::nullopt);
        ActivityStore::shared().reset();
        SystemVersion::setCurrent({17, 0, 0});
    }
    void TearDown() override {
        ActivityStore::shared().reset();
        SystemVersion::setCurrent({17, 0, 0});
    }

    // A breakStart of 0 means working; a positive one is the moment the running break began. The
    // break length is fixed at 900'000 ms, the 15 minutes that the work time leaves out.
    static ActivityStore::Record start(double breakStart) {
        return ActivityStore::shared().request(
            "LiveTimerWidgetAttributes", foundation::JSONEncoder::encode(LiveTimerWidgetAttributes{"Timer"}),
            foundation::JSONEncoder::encode(LiveTimerWidgetAttributes::ContentState(kStart, breakStart, 900'000)));
    }
};

TEST_F(GlancepanePluginTest, DrawsARunningActivityAndResolvesTaps) {
    ExtensionHost host(GLANCEPANE_PATH);
    start(0);
    const auto records = ActivityStore::shared().records("LiveTimerWidgetAttributes");
    ASSERT_EQ(records.size(), 1u);
    const auto scene = host.scene(records[0]);
    ASSERT_TRUE(scene);

    const double clock = kStart + 2 * 3'600'000;
    const Renderer& renderer = host.renderer();
    const auto lock = Renderer::presentationView(*scene, Presentation::lockScreen);
    // Two hours less 15 minutes of break is 1:45:00, and the counter runs one second ahead:
    // 1:45:01.
    EXPECT_EQ(renderer.text(lock, clock),
              "(ic_timer) 1:45:01 … (logo_white)\n[Punch out (ic_punch_out_2)] … [Start break (ic_pause)]\n");
    EXPECT_EQ(renderer.text(Renderer::presentationView(*scene, Presentation::expanded), clock),
              "(ic_timer) 1:45:01 … (logo_white)\n[Punch out (ic_punch_out_2)] … [Start break (ic_pause)]\n");
    EXPECT_EQ(renderer.text(Renderer::presentationView(*scene, Presentation::compact), clock), "(logo_white)\n");
    EXPECT_EQ(renderer.text(Renderer::presentationView(*scene, Presentation::minimal), clock), "(logo_white)\n");

    EXPECT_EQ(Renderer::tap(lock, "Start break"), "corvela://live-activity/start-break");
    EXPECT_EQ(Renderer::tap(lock, "Punch out"), "corvela://live-activity/punchout");
    EXPECT_FALSE(Renderer::tap(lock, "Stop break"));
    EXPECT_EQ(Renderer::tapIsland(*scene), "https://corvela.app");

    // The artwork comes from the extension's own bundle.
    const std::string svg = renderer.svg(lock, Presentation::lockScreen, clock);
    // A shape right after the title shows that the icon's drawing was found, not only its name.
    EXPECT_NE(svg.find("<title>ic_timer</title><circle"), std::string::npos);
    EXPECT_NE(svg.find("font-family=\"Sora, sans-serif\""), std::string::npos);
}

TEST_F(GlancepanePluginTest, AnUpdatedStateShowsAtTheNextDrawing) {
    ExtensionHost host(GLANCEPANE_PATH);
    const auto record = start(0);
    ActivityStore::shared().update(record.id, foundation::JSONEncoder::encode(
                                                  LiveTimerWidgetAttributes::ContentState(kStart, kStart + 60'000, 900'000)));
    // The record may be fetched only once the journal's last entry says the update finished;
    // without the wait it could still hold the old break start.
    ASSERT_TRUE(ActivityStore::shared().waitForJournal([](const auto& journal) {
        return !journal.empty() && journal.back().kind == ActivityStore::Event::Kind::updateFinish;
    }));
    const auto scene = host.scene(*ActivityStore::shared().record(record.id));
    ASSERT_TRUE(scene);
    const auto minimal = Renderer::presentationView(*scene, Presentation::minimal);
    EXPECT_EQ(host.renderer().text(minimal, kStart + 120'000), "(ic_pause)\n");
    EXPECT_EQ(Renderer::tap(Renderer::presentationView(*scene, Presentation::expanded), "Stop break"),
              "corvela://live-activity/stop-break");
}

TEST_F(GlancepanePluginTest, Below16Point1TheExtensionOffersNothing) {
    ExtensionHost host(GLANCEPANE_PATH);
    const auto record = start(0);
    // The version drops after the library is loaded and the activity started, so the host has to
    // look at it again on each call rather than once at loading.
    SystemVersion::setCurrent({16, 0, 0});
    EXPECT_TRUE(host.widgetKinds().empty());
    EXPECT_FALSE(host.scene(record));
    SystemVersion::setCurrent({16, 1, 0});
    EXPECT_EQ(host.widgetKinds(), std::vector<std::string>{"LiveTimerWidgetLiveActivity"});
    EXPECT_TRUE(host.scene(record));
}

TEST_F(GlancepanePluginTest, OnlyActivitiesOfItsOwnTypeAreDrawnAndBadRecordsAreReported) {
    ExtensionHost host(GLANCEPANE_PATH);
    auto record = start(0);
    // Only this local record is changed. A foreign type gives no scene and no error, while the
    // right type with a missing state field throws, so a caller can tell the two apart.
    record.type = "SomethingElse";
    EXPECT_FALSE(host.scene(record));
    record.type = "LiveTimerWidgetAttributes";
    record.contentState.erase("breakLength");
    EXPECT_THROW(host.scene(record), widgetkit::ActivityDecodingError);
}

// The system may draw several presentations at once: one loaded extension serves them all.
TEST_F(GlancepanePluginTest, DrawsFromSeveralThreadsAtOnce) {
    ExtensionHost host(GLANCEPANE_PATH);
    // The break begins at 60'000 and the clock stands at 120'000: 60 seconds plus the one ahead
    // give 1:01.
    const auto record = start(kStart + 60'000);
    const std::string expected = "(ic_coffee_2) 1:01 … (logo_white)\n[Punch out (ic_punch_out_2)] … [Stop break (ic_play_circle_outline)]\n";
    std::vector<std::string> drawn(4);
    std::vector<std::thread> threads;
    // The threads write to separate, already existing elements of drawn, so they need no lock. The
    // index is copied because the loop goes on changing it; the rest is held by reference and
    // outlives the threads, which are joined below.
    for (std::size_t i = 0; i < drawn.size(); ++i)
        threads.emplace_back([&, i] {
            const auto scene = host.scene(record);
            drawn[i] = host.renderer().text(Renderer::presentationView(*scene, Presentation::lockScreen), kStart + 120'000);
            host.renderer().svg(Renderer::presentationView(*scene, Presentation::expanded), Presentation::expanded, kStart);
        });
    for (auto& t : threads) t.join();
    for (const auto& text : drawn) EXPECT_EQ(text, expected);
}

}  // namespace
