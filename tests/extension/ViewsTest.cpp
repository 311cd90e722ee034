#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "extension/ActionView.h"
#include "extension/AppLogoView.h"
#include "extension/LockScreenView.h"
#include "extension/MinimalView.h"
#include "extension/TimerView.h"
#include "platform/widgetkit/Renderer.h"

namespace glancepane {
namespace {

using widgetkit::describe;
using widgetkit::Renderer;

constexpr double kStart = 1'700'000'000'000;

Context contextWith(double breakStart, double breakLength = 900'000) {
    return {{kStart, breakStart, breakLength}, {"Timer"}, "activity-1"};
}

struct BreakCase {
    const char* name;
    double breakStart;
    bool onBreak;
};

const BreakCase kBreakCases[] = {
    {"zero", 0.0, false},
    {"negative zero", -0.0, false},
    {"negative", -1, false},
    {"NaN", std::numeric_limits<double>::quiet_NaN(), false},
    {"one millisecond", 1, true},
    {"smallest positive double", std::numeric_limits<double>::denorm_min(), true},
    {"a real break", kStart + 3'600'000, true},
};

TEST(ViewsTest, BreakRuleChoosesEveryWorkOrBreakPresentation) {
    for (const BreakCase& c : kBreakCases) {
        SCOPED_TRACE(c.name);
        const Context context = contextWith(c.breakStart);
        const std::string lock = describe(LockScreenView{context}.body());
        EXPECT_EQ(lock.find("HStack{first{BreakView{") != std::string::npos, c.onBreak);
        EXPECT_EQ(lock.find("HStack{second{TimerView{") != std::string::npos, !c.onBreak);
        const std::string mark = describe(MinimalView{context}.body());
        EXPECT_EQ(mark.rfind(c.onBreak ? "first{Image(\"ic_pause\")" : "second{Image(\"logo_white\")", 0), 0u) << mark;

        const widgetkit::View row = ActionView{context}.body();
        EXPECT_EQ(Renderer::tap(row, "Punch out"), kPunchOutURL);
        EXPECT_EQ(Renderer::tap(row, "Stop break").has_value(), c.onBreak);
        EXPECT_EQ(Renderer::tap(row, "Start break").has_value(), !c.onBreak);
        EXPECT_EQ(Renderer().text(row, kStart),
                  c.onBreak ? "[Punch out (ic_punch_out_2)] … [Stop break (ic_play_circle_outline)]\n"
                            : "[Punch out (ic_punch_out_2)] … [Start break (ic_pause)]\n");
    }
}

TEST(ViewsTest, ButtonsOpenTheirFixedLinksWhateverTheTimes) {
    for (const Context& context : {contextWith(0), contextWith(kStart + 1, 0), contextWith(-5, 1e12)}) {
        EXPECT_EQ(Renderer::tap(PunchOutView{context}.body(), "Punch out"), "corvela://live-activity/punchout");
        EXPECT_EQ(Renderer::tap(StartBreakView{context}.body(), "Start break"), "corvela://live-activity/start-break");
        EXPECT_EQ(Renderer::tap(StopBreakView{context}.body(), "Stop break"), "corvela://live-activity/stop-break");
    }
}

TEST(ViewsTest, ButtonsApplyTheirTextStepsInTheirOwnOrder) {
    const Context c = contextWith(0);
    EXPECT_EQ(describe(PunchOutView{c}.body()),
              "Link(\"corvela://live-activity/punchout\"){HStack{Text(\"Punch out\").foregroundColor(red).font(\"Sora\", 17), "
              "Image(\"ic_punch_out_2\").renderingMode(template).foregroundColor(red)}}");
    EXPECT_EQ(describe(StartBreakView{c}.body()),
              "Link(\"corvela://live-activity/start-break\"){HStack{Text(\"Start break\").font(\"Sora\", 17).foregroundColor(white), "
              "Image(\"ic_pause\").renderingMode(template).foregroundColor(primary)}}");
    EXPECT_EQ(describe(StopBreakView{c}.body()),
              "Link(\"corvela://live-activity/stop-break\"){HStack{Text(\"Stop break\").font(\"Sora\", 17).foregroundColor(white), "
              "Image(\"ic_play_circle_outline\").renderingMode(template).foregroundColor(green)}}");
}

TEST(ViewsTest, ActionRowChoosesAroundTheWholeRow) {
    const Context work = contextWith(0), onBreak = contextWith(1);
    EXPECT_EQ(describe(ActionView{work}.body()), "HStack{second{HStack{PunchOutView{" + describe(PunchOutView{work}.body()) +
                                                     "}, Spacer, StartBreakView{" + describe(StartBreakView{work}.body()) + "}}}}");
    EXPECT_EQ(describe(ActionView{onBreak}.body()),
              "HStack{first{HStack{PunchOutView{" + describe(PunchOutView{onBreak}.body()) + "}, Spacer, StopBreakView{" +
                  describe(StopBreakView{onBreak}.body()) + "}}}}");
}

TEST(ViewsTest, FitComesAfterTheFrameInTheMinimalMarksAndBeforeItInTheLogo) {
    EXPECT_EQ(describe(AppLogoView{}.body()),
              "Image(\"logo_white\").resizable.aspectRatio(fit).frame(30x30).foregroundColor(primary)");
    EXPECT_EQ(describe(MinimalView{contextWith(0)}.body()),
              "second{Image(\"logo_white\").resizable.frame(24x24).aspectRatio(fit).foregroundColor(green)}");
    EXPECT_EQ(describe(MinimalView{contextWith(1)}.body()),
              "first{Image(\"ic_pause\").renderingMode(template).resizable.frame(20x20).aspectRatio(fit).clipShape(circle)"
              ".overlay(Circle.stroke(red, lineWidth: 2, cap: butt, join: miter, miterLimit: 10, dash: []))"
              ".foregroundColor(red).padding(4)}");
}

TEST(ViewsTest, TimerAndBreakViewsPairIconAndText) {
    const Context c = contextWith(kStart + 60'000);
    EXPECT_EQ(describe(TimerView{c, 22}.body()),
              "HStack{TimerIconView{Image(\"ic_timer\").renderingMode(template).foregroundColor(green)}, TimerTextView{" +
                  describe(TimerTextView{c, 22}.body()) + "}}");
    EXPECT_EQ(describe(BreakView{c, 22}.body()),
              "HStack{BreakIconView{Image(\"ic_coffee_2\").renderingMode(template).foregroundColor(red)}, BreakTextView{" +
                  describe(BreakTextView{c, 22}.body()) + "}}");
}

TEST(ViewsTest, LockScreenPutsTheTimerRowAboveTheButtonsWithPadding) {
    const Context c = contextWith(0);
    EXPECT_EQ(describe(LockScreenView{c}.body()),
              "VStack{HStack{second{TimerView{" + describe(TimerView{c, 22}.body()) + "}}, Spacer, AppLogoView{" +
                  describe(AppLogoView{}.body()) + "}}, ActionView{" + describe(ActionView{c}.body()) + "}}.padding(20)");
    // Work time leaves the 15 minutes of break out, plus the anchor's extra second.
    EXPECT_EQ(Renderer().text(LockScreenView{c}.body(), kStart + 3'600'000),
              "(ic_timer) 45:01 … (logo_white)\n[Punch out (ic_punch_out_2)] … [Start break (ic_pause)]\n");
}

TEST(ViewsTest, DuringABreakTheBreakLengthChangesNothingShown) {
    const double breakStart = kStart + 600'000, clock = breakStart + 125'000;
    const std::string shown = Renderer().text(LockScreenView{contextWith(breakStart, 0)}.body(), clock);
    EXPECT_EQ(shown, "(ic_coffee_2) 2:06 … (logo_white)\n[Punch out (ic_punch_out_2)] … [Stop break (ic_play_circle_outline)]\n");
    EXPECT_EQ(Renderer().text(LockScreenView{contextWith(breakStart, 7'200'000)}.body(), clock), shown);
}

}  // namespace
}  // namespace glancepane
