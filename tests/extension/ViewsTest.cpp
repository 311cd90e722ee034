/*
 * Checks the extension's views one by one, without host or store. contextWith builds the input,
 * body() gives the view tree, and the tree is read in three ways: describe() for structure and
 * modifier order, Renderer::tap for the link behind a button, and text() for what is shown at a
 * given clock. Composite views are mostly compared with text assembled from their children's own
 * descriptions, which pins the arrangement and leaves the wording to the child's test. Whether
 * breakStart is positive decides between work and break.
 */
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

// Only the break fields vary; timer start, attributes and activity id are fixed, so differences in
// the output come from the break.
Context contextWith(double breakStart, double breakLength = 900'000) {
    return {{kStart, breakStart, breakLength}, {"Timer"}, "activity-1"};
}

struct BreakCase {
    const char* name;
    double breakStart;
    bool onBreak;
};

// The rule is breakStart > 0. Negative zero equals zero and NaN compares false, so both mean
// working; the smallest positive double already means a break, so a tolerance would show up here.
// Size doesn't matter: 1 lies far before kStart and still counts.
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
        // Both branches are looked for, so the test also fails if both or neither were drawn.
        EXPECT_EQ(lock.find("HStack(alignment: center){first{BreakView{") != std::string::npos, c.onBreak);
        EXPECT_EQ(lock.find("HStack(alignment: center){second{TimerView{") != std::string::npos, !c.onBreak);
        const std::string mark = describe(MinimalView{context}.body());
        EXPECT_EQ(mark.rfind(c.onBreak ? "first{Image(\"ic_pause\")" : "second{Image(\"logo_white\")", 0), 0u) << mark;

        const widgetkit::View row = ActionView{context}.body();
        // Punching out is offered in either state, but only one of the two break buttons is, so a
        // tap on the other finds no link.
        EXPECT_EQ(Renderer::tap(row, "Punch out"), kPunchOutURL);
        EXPECT_EQ(Renderer::tap(row, "Stop break").has_value(), c.onBreak);
        EXPECT_EQ(Renderer::tap(row, "Start break").has_value(), !c.onBreak);
        EXPECT_EQ(Renderer().text(row, kStart),
                  c.onBreak ? "[Punch out (ic_punch_out_2)] … [Stop break (ic_play_circle_outline)]\n"
                            : "[Punch out (ic_punch_out_2)] … [Start break (ic_pause)]\n");
    }
}

TEST(ViewsTest, ButtonsOpenTheirFixedLinksWhateverTheTimes) {
    // The button views are built directly and keep their links whatever the state: StopBreakView
    // has its link even with no break running. Choosing between them is ActionView's work.
    for (const Context& context : {contextWith(0), contextWith(kStart + 1, 0), contextWith(-5, 1e12)}) {
        EXPECT_EQ(Renderer::tap(PunchOutView{context}.body(), "Punch out"), "corvela://live-activity/punchout");
        EXPECT_EQ(Renderer::tap(StartBreakView{context}.body(), "Start break"), "corvela://live-activity/start-break");
        EXPECT_EQ(Renderer::tap(StopBreakView{context}.body(), "Stop break"), "corvela://live-activity/stop-break");
    }
}

TEST(ViewsTest, ButtonsApplyTheirTextStepsInTheirOwnOrder) {
    const Context c = contextWith(0);
    // Steps are listed in the order applied. Punch out colours its text before setting the font,
    // while the break buttons set the font first, so swapping two steps fails here even where the
    // drawing would look alike.
    EXPECT_EQ(describe(PunchOutView{c}.body()),
              "Link(\"corvela://live-activity/punchout\"){HStack(alignment: center){Text(\"Punch out\").foregroundColor(red).font(\"Sora\", 17), "
              "Image(\"ic_punch_out_2\").renderingMode(template).foregroundColor(red)}}");
    EXPECT_EQ(describe(StartBreakView{c}.body()),
              "Link(\"corvela://live-activity/start-break\"){HStack(alignment: center){Text(\"Start break\").font(\"Sora\", 17).foregroundColor(white), "
              "Image(\"ic_pause\").renderingMode(template).foregroundColor(primary)}}");
    EXPECT_EQ(describe(StopBreakView{c}.body()),
              "Link(\"corvela://live-activity/stop-break\"){HStack(alignment: center){Text(\"Stop break\").font(\"Sora\", 17).foregroundColor(white), "
              "Image(\"ic_play_circle_outline\").renderingMode(template).foregroundColor(green)}}");
}

// The one stack holds the chosen branch's three items directly.
TEST(ViewsTest, ActionRowChoosesAroundTheWholeRow) {
    // A positive start is enough for a break, so 1 will do.
    const Context work = contextWith(0), onBreak = contextWith(1);
    EXPECT_EQ(describe(ActionView{work}.body()),
              "HStack(alignment: center){second{TupleView{PunchOutView{" + describe(PunchOutView{work}.body()) +
                  "}, Spacer, StartBreakView{" + describe(StartBreakView{work}.body()) + "}}}}");
    EXPECT_EQ(describe(ActionView{onBreak}.body()),
              "HStack(alignment: center){first{TupleView{PunchOutView{" + describe(PunchOutView{onBreak}.body()) +
                  "}, Spacer, StopBreakView{" + describe(StopBreakView{onBreak}.body()) + "}}}}");
}

TEST(ViewsTest, FitComesAfterTheFrameInTheMinimalMarksAndBeforeItInTheLogo) {
    const std::string resizable = ".resizable(capInsets: 0 0 0 0, resizingMode: stretch)";
    // Order matters: here the image is fitted and then put in the 30 by 30 frame, whereas the
    // minimal marks below are framed first and the fit applies to the framed view.
    EXPECT_EQ(describe(AppLogoView{}.body()), "Image(\"logo_white\")" + resizable +
                                                  ".aspectRatio(fit).frame(width: 30, height: 30, alignment: center)"
                                                  ".foregroundColor(primary)");
    EXPECT_EQ(describe(MinimalView{contextWith(0)}.body()),
              "second{Image(\"logo_white\")" + resizable +
                  ".frame(width: 24, height: 24, alignment: center).aspectRatio(fit).foregroundColor(green)}");
    // Template rendering lets the later foreground colour paint the icon red. The circle clips
    // before the ring is laid over it, so the ring isn't cut, and the padding comes last: 20 + 2 *
    // 4 makes the mark 28 wide.
    EXPECT_EQ(describe(MinimalView{contextWith(1)}.body()),
              "first{Image(\"ic_pause\").renderingMode(template)" + resizable +
                  ".frame(width: 20, height: 20, alignment: center).aspectRatio(fit)"
                  ".clipShape(circle, style: nonZero antialiased)"
                  ".overlay(Circle.stroke(red, lineWidth: 2, cap: butt, join: miter, miterLimit: 10, dash: []), alignment: center)"
                  ".foregroundColor(red).padding(all, 4)}");
}

TEST(ViewsTest, TimerAndBreakViewsPairIconAndText) {
    // Both views get the same context, with a break running, and draw themselves regardless; the
    // choice between them is made by their parent.
    const Context c = contextWith(kStart + 60'000);
    EXPECT_EQ(describe(TimerView{c, 22}.body()),
              "HStack(alignment: center){TimerIconView{Image(\"ic_timer\").renderingMode(template).foregroundColor(green)}, TimerTextView{" +
                  describe(TimerTextView{c, 22}.body()) + "}}");
    EXPECT_EQ(describe(BreakView{c, 22}.body()),
              "HStack(alignment: center){BreakIconView{Image(\"ic_coffee_2\").renderingMode(template).foregroundColor(red)}, BreakTextView{" +
                  describe(BreakTextView{c, 22}.body()) + "}}");
}

TEST(ViewsTest, LockScreenPutsTheTimerRowAboveTheButtonsWithPadding) {
    const Context c = contextWith(0), onBreak = contextWith(kStart + 600'000);
    // Pairs a state with the timer part it must produce. The 22 is the size the lock screen has to
    // pass on, since the size is part of the described font.
    const struct {
        Context context;
        std::string timer;
    } rows[] = {
        {c, "second{TimerView{" + describe(TimerView{c, 22}.body()) + "}}"},
        {onBreak, "first{BreakView{" + describe(BreakView{onBreak, 22}.body()) + "}}"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(describe(LockScreenView{row.context}.body()),
                  "VStack(alignment: center){HStack(alignment: center){" + row.timer + ", Spacer, AppLogoView{" +
                      describe(AppLogoView{}.body()) + "}}, ActionView{" + describe(ActionView{row.context}.body()) +
                      "}}.padding(all, 20)");
    }
    // Work time leaves the 15 minutes of break out, plus the anchor's extra second.
    EXPECT_EQ(Renderer().text(LockScreenView{c}.body(), kStart + 3'600'000),
              "(ic_timer) 45:01 … (logo_white)\n[Punch out (ic_punch_out_2)] … [Start break (ic_pause)]\n");
}

TEST(ViewsTest, DuringABreakTheBreakLengthChangesNothingShown) {
    // The break has run 125 seconds, 2:05, shown as 2:06 with the extra second. Lengths of 0 and
    // of two hours must give the same text, because the length is taken off the work time only.
    const double breakStart = kStart + 600'000, clock = breakStart + 125'000;
    const std::string shown = Renderer().text(LockScreenView{contextWith(breakStart, 0)}.body(), clock);
    EXPECT_EQ(shown, "(ic_coffee_2) 2:06 … (logo_white)\n[Punch out (ic_punch_out_2)] … [Stop break (ic_play_circle_outline)]\n");
    EXPECT_EQ(Renderer().text(LockScreenView{contextWith(breakStart, 7'200'000)}.body(), clock), shown);
}

}  // namespace
}  // namespace glancepane
