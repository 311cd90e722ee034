/*
 * Draws the smallest mark of the Live Activity: a ringed red pause sign during a break, the green
 * logo otherwise. The island uses it for both its compact leading and its minimal presentation.
 */
#include "extension/MinimalView.h"

namespace glancepane {

using namespace widgetkit;

// In both marks the fit follows the fixed frame, so the image fills its square.
View MinimalView::body() const {
    if (corvela::isOnBreak(context.state)) {
        // The order of modifiers matters: the clip comes before the overlay, so it does not cut
        // the ring, and the padding comes last, so it lies outside the ring. The 20-point frame
        // with 4 points on each side takes up 28.
        return ViewBuilder::buildEitherFirst(Image("ic_pause")
                                                 .renderingMode(TemplateRenderingMode::template_)
                                                 .resizable()
                                                 .frame(20, 20)
                                                 .aspectRatio(std::nullopt, ContentMode::fit)
                                                 .clipShape(Shape::circle)
                                                 .overlay(StrokedCircle(Color::red, StrokeStyle{2, LineCap::butt, LineJoin::miter, 10, {}, 0}))
                                                 .foregroundColor(Color::red)
                                                 .padding(EdgeSet::all, EdgeInsets::all(4)));
    }
    // Has no padding, so this mark takes up 24 points against the pause sign's 28.
    return ViewBuilder::buildEitherSecond(Image("logo_white")
                                              .resizable()
                                              .frame(24, 24)
                                              .aspectRatio(std::nullopt, ContentMode::fit)
                                              .foregroundColor(Color::green));
}

}  // namespace glancepane
