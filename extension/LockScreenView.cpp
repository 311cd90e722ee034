/*
 * Stacks the timer row over the buttons for the lock screen, choosing the timer by the same
 * isOnBreak test that ActionView uses for its buttons.
 */
#include "extension/LockScreenView.h"

#include "extension/ActionView.h"
#include "extension/AppLogoView.h"
#include "extension/TimerView.h"

namespace glancepane {

using namespace widgetkit;

View LockScreenView::body() const {
    const View timer = corvela::isOnBreak(context.state) ? ViewBuilder::buildEitherFirst(BreakView{context, 22})
                                                         : ViewBuilder::buildEitherSecond(TimerView{context, 22});
    // The padding is applied to the outer stack, so it surrounds both rows together and adds
    // nothing between them.
    return VStack(HorizontalAlignment::center, std::nullopt,
                  {HStack(VerticalAlignment::center, std::nullopt, {timer, Spacer(), AppLogoView{}}), ActionView{context}})
        .padding(EdgeSet::all, EdgeInsets::all(20));
}

}  // namespace glancepane
