#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "extension/AnchorDate.h"
#include "extension/TimerView.h"

namespace glancepane {
namespace {

TEST(AnchorDateTest, RoundsHalfAwayFromZeroThenTakesOneSecond) {
    struct Case {
        double ms, seconds;
    } cases[] = {
        {1'700'000'000'500, 1'700'000'000},  // 2023-11-14 22:13:20 UTC
        {1'700'000'000'499, 1'699'999'999},
        {2'500, 2},
        {1'500, 1},
        {999, 0},
        {0, -1},                             // 1969-12-31 23:59:59 UTC
        {-2'500, -4},                        // a half rounds away from zero on both sides
        {-400, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(anchorDate(c.ms).timeIntervalSince1970, c.seconds) << c.ms;
    EXPECT_TRUE(std::isnan(anchorDate(std::numeric_limits<double>::quiet_NaN()).timeIntervalSince1970));
}

// The sum is rounded, not its parts: 1 700 000 000.4 s + 900.3 s is 1 700 000 900.7 s, which
// rounds to ...901, where the rounded parts would give ...900.
TEST(AnchorDateTest, WorkTimerCountsFromStartPlusBreakTakenAndBreakTimerFromBreakStart) {
    const Context context{{1'700'000'000'400, 1'700'000'123'400, 900'300}, {"Timer"}, "a"};
    EXPECT_EQ(widgetkit::describe(TimerTextView{context, 22}.body()),
              "Text(1700000900, style: timer).font(\"Sora\", 22).foregroundColor(white)");
    EXPECT_EQ(widgetkit::describe(BreakTextView{context, 17}.body()),
              "Text(1700000122, style: timer).font(\"Sora\", 17).foregroundColor(white)");
}

}  // namespace
}  // namespace glancepane
