#include "extension/ActionView.h"

#include "platform/foundation/URL.h"

namespace glancepane {
namespace {

using namespace widgetkit;

View button(std::string_view url, View text, std::string icon, Color iconColor) {
    View label = HStack(VerticalAlignment::center, std::nullopt,
                        {std::move(text), Image(std::move(icon))
                                              .renderingMode(TemplateRenderingMode::template_)
                                              .foregroundColor(iconColor)});
    const auto destination = foundation::URL::fromString(std::string(url));
    // The three URLs are fixed and parse; a label without a link beats a crash all the same.
    return destination ? Link(*destination, std::move(label)) : label;
}

Font sora() { return Font::custom("Sora", 17); }

}  // namespace

View PunchOutView::body() const {
    return button(kPunchOutURL, LocalizedText("Punch out").foregroundColor(Color::red).font(sora()), "ic_punch_out_2",
                  Color::red);
}

View StartBreakView::body() const {
    return button(kStartBreakURL, LocalizedText("Start break").font(sora()).foregroundColor(Color::white), "ic_pause",
                  Color::primary);
}

View StopBreakView::body() const {
    return button(kStopBreakURL, LocalizedText("Stop break").font(sora()).foregroundColor(Color::white),
                  "ic_play_circle_outline", Color::green);
}

// The choice is around the whole row: each alternative has its own punch-out button, and the
// stack lays out the chosen three items as its own.
View ActionView::body() const {
    const View row = corvela::isOnBreak(context.state)
                         ? ViewBuilder::buildEitherFirst(
                               ViewBuilder::buildBlock({PunchOutView{context}, Spacer(), StopBreakView{context}}))
                         : ViewBuilder::buildEitherSecond(
                               ViewBuilder::buildBlock({PunchOutView{context}, Spacer(), StartBreakView{context}}));
    return HStack(VerticalAlignment::center, std::nullopt, {row});
}

}  // namespace glancepane
