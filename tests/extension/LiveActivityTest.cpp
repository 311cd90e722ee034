/*
 * Checks the widget configuration directly, without loading the built library. The fixture gives
 * widgetkit a version check backed by SystemVersion, which decides what the bundle offers when its
 * body is asked for. Configurations take attributes and state as JSON text and decode them during
 * the call. Views are compared through describe(), which writes the view tree with its modifiers
 * in order, so the expected strings pin structure as well as content.
 */
#include <gtest/gtest.h>

#include "extension/LiveTimerWidgetBundle.h"
#include "extension/LiveTimerWidgetLiveActivity.h"
#include "platform/activitykit/SystemVersion.h"
#include "platform/foundation/JSONCoding.h"
#include "platform/widgetkit/Renderer.h"
#include "platform/widgetkit/SystemAvailability.h"

namespace glancepane {
namespace {

using activitykit::SystemVersion;
using corvela::LiveTimerWidgetAttributes;
using widgetkit::describe;

class LiveActivityTest : public ::testing::Test {
protected:
    void SetUp() override { widgetkit::setSystemVersionCheck(&SystemVersion::isAtLeast); }
    void TearDown() override {
        SystemVersion::setCurrent({17, 0, 0});
        widgetkit::setSystemVersionCheck(nullptr);
    }

    static widgetkit::WidgetConfiguration configuration() { return LiveTimerWidgetLiveActivity{}.body(); }
    static std::string state(double breakStart) {
        return foundation::JSONEncoder::encode(LiveTimerWidgetAttributes::ContentState(1'700'000'000'000, breakStart, 900'000)).dump();
    }
    static std::string attributes() { return foundation::JSONEncoder::encode(LiveTimerWidgetAttributes{"Timer"}).dump(); }
};

std::vector<std::string> kinds(const widgetkit::WidgetBundleContent& content) {
    std::vector<std::string> names;
    for (const auto& widget : content.widgets) names.push_back(widget.kind);
    return names;
}

TEST_F(LiveActivityTest, BundleOffersTheLiveActivityFrom16Point1AndAsksEachTime) {
    struct Case {
        const char* version;
        bool offered;
    } cases[] = {{"15.6", false}, {"16.0", false}, {"16.0.9", false}, {"16.1", true}, {"16.1.1", true}, {"17.4.1", true}};
    // One bundle serves the whole table while the version changes under it, so an answer
    // remembered from the first case would fail. 16.0.9 counts as below 16.1: the minor number
    // decides before the patch.
    const LiveTimerWidgetBundle bundle;
    for (const Case& c : cases) {
        SystemVersion::setCurrent(*SystemVersion::parse(c.version));
        EXPECT_EQ(kinds(bundle.body()),
                  c.offered ? std::vector<std::string>{"LiveTimerWidgetLiveActivity"} : std::vector<std::string>{})
            << c.version;
    }
}

TEST_F(LiveActivityTest, MainRegistersTheBundleAndReturnsZero) {
    widgetkit::ExtensionContext context;
    // Inside this namespace main is the extension's own entry, not the program's. The context can
    // still be asked for the bundle's body after main has returned.
    EXPECT_EQ(main(context), 0);
    EXPECT_EQ(kinds(context.bundleBody()), std::vector<std::string>{"LiveTimerWidgetLiveActivity"});
}

TEST_F(LiveActivityTest, LockScreenIsTintedBlackWithWhiteActionsAndNoWidgetURL) {
    const auto config = configuration();
    EXPECT_EQ(config.attributesType, "LiveTimerWidgetAttributes");
    const std::string lock = describe(config.content("a", attributes(), state(0)));
    EXPECT_EQ(lock.rfind("VStack(alignment: center){LockScreenView{VStack(alignment: center){", 0), 0u) << lock;
    const std::string tail = "}}.activityBackgroundTint(black).activitySystemActionForegroundColor(white)";
    // Compares the last tail.size() characters, so the two colours must be the outermost
    // modifiers; the description has to be at least that long.
    EXPECT_EQ(lock.compare(lock.size() - tail.size(), tail.size(), tail), 0) << lock;
    // The button links use the corvela scheme, so this search doesn't trip over them.
    EXPECT_EQ(lock.find("https:"), std::string::npos);
}

TEST_F(LiveActivityTest, DynamicIslandRegionsAndWidgetURL) {
    // Two of the five values count as a break: 1 and the smallest positive double. NaN > 0 is
    // false, so NaN means working, as do 0 and -1.
    for (double breakStart : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN(), 1.0, std::numeric_limits<double>::denorm_min()}) {
        SCOPED_TRACE(breakStart);
        const bool onBreak = breakStart > 0;
        const auto island = configuration().dynamicIsland("a", attributes(), state(breakStart));
        EXPECT_EQ(island.widgetURLString(), "https://corvela.app");
        EXPECT_EQ(island.keylineTintColor(), widgetkit::Color::red);
        EXPECT_EQ(describe(island.compactTrailing()), "EmptyView");
        EXPECT_EQ(describe(island.compactLeading()).rfind("MinimalView{", 0), 0u);
        EXPECT_EQ(describe(island.minimal()).rfind("MinimalView{", 0), 0u);

        const auto regions = island.expanded().regions;
        ASSERT_EQ(regions.size(), 3u);
        using P = widgetkit::DynamicIslandExpandedRegionPosition;
        EXPECT_EQ(regions[0].position, P::leading);
        EXPECT_EQ(regions[1].position, P::trailing);
        EXPECT_EQ(regions[2].position, P::bottom);
        for (const auto& r : regions) EXPECT_EQ(r.priority, 0);
        const std::string leading = describe(regions[0].content);
        // describe() marks the branch taken: first for the break view, second for the timer.
        EXPECT_EQ(leading.rfind(onBreak ? "first{BreakView{" : "second{TimerView{", 0), 0u) << leading;
        EXPECT_NE(leading.find("font(\"Sora\", 22)"), std::string::npos);
        EXPECT_EQ(describe(regions[1].content).rfind("AppLogoView{", 0), 0u);
        EXPECT_EQ(describe(regions[2].content).rfind("ActionView{", 0), 0u);
        // The lock screen view is empty here, so the link can come only from the island.
        EXPECT_EQ(widgetkit::Renderer::tapIsland({widgetkit::View(), island}), "https://corvela.app");
    }
}

TEST_F(LiveActivityTest, AStateThatDoesNotDecodeIsReportedNotDrawn) {
    const auto config = configuration();
    // Three ways to fail: a state without breakLength, a state that isn't JSON, and attributes
    // without their field. They surface as the same error type at the call itself, before anything
    // is drawn.
    EXPECT_THROW(config.content("a", attributes(), R"({"timerStart":1,"breakStart":0})"), widgetkit::ActivityDecodingError);
    EXPECT_THROW(config.dynamicIsland("a", attributes(), "not json"), widgetkit::ActivityDecodingError);
    EXPECT_THROW(config.content("a", "{}", state(0)), widgetkit::ActivityDecodingError);
}

}  // namespace
}  // namespace glancepane
