/*
 * Assembles the Live Activity's presentations from the smaller views. body() hands over two
 * functions, one for the lock screen and one for the Dynamic Island, and each builds its views
 * from the context passed to it. The island in turn holds a closure for each of its presentations.
 */
#include "extension/LiveTimerWidgetLiveActivity.h"

#include "extension/ActionView.h"
#include "extension/AppLogoView.h"
#include "extension/LockScreenView.h"
#include "extension/MinimalView.h"
#include "extension/TimerView.h"
#include "platform/foundation/URL.h"

namespace glancepane {
namespace {

using namespace widgetkit;
using Position = DynamicIslandExpandedRegionPosition;
using Builder = DynamicIslandExpandedContentBuilder;

View lockScreen(const Context& context) {
    return VStack(HorizontalAlignment::center, std::nullopt, {LockScreenView{context}})
        .activityBackgroundTint(Color::black)
        .activitySystemActionForegroundColor(Color::white);
}

// ((leading, trailing), bottom); no centre region.
DynamicIslandExpandedContent expanded(const Context& context) {
    // Tests breakStart directly, whereas ActionView, LockScreenView and MinimalView ask isOnBreak.
    // A change to what counts as a break has to reach both, or the timer and the buttons below it
    // could disagree.
    const View leading = context.state.breakStart > 0 ? ViewBuilder::buildEitherFirst(BreakView{context, 22})
                                                      : ViewBuilder::buildEitherSecond(TimerView{context, 22});
    return Builder::buildPartialBlock(Builder::buildPartialBlock(Builder::buildPartialBlock({Position::leading, 0, leading}),
                                                                 {Position::trailing, 0, AppLogoView{}}),
                                      {Position::bottom, 0, ActionView{context}});
}

DynamicIsland dynamicIsland(const Context& context) {
    // Handed over as it parses: an address that does not parse leaves the island without a URL.
    const std::shared_ptr<const foundation::URL> url = foundation::URL::fromString(std::string(kWidgetURL));
    // The closures are, in order, expanded, compact leading, compact trailing and minimal. They
    // capture the context by value, so they do not depend on the caller's reference staying alive.
    return DynamicIsland([context] { return expanded(context); }, [context] { return View(MinimalView{context}); },
                         [] { return EmptyView(); }, [context] { return View(MinimalView{context}); })
        .widgetURL(url)
        .keylineTint(Color::red);
}

}  // namespace

ActivityConfiguration<corvela::LiveTimerWidgetAttributes> LiveTimerWidgetLiveActivity::body() const {
    return {lockScreen, dynamicIsland};
}

}  // namespace glancepane
