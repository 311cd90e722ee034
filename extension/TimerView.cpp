#include "extension/TimerView.h"

#include "extension/AnchorDate.h"

namespace glancepane {
namespace {

using namespace widgetkit;

// No resizing and no frame: the icon keeps its natural size.
View icon(std::string asset, Color color) {
    return Image(std::move(asset)).renderingMode(TemplateRenderingMode::template_).foregroundColor(color);
}

View timerText(double milliseconds, double fontSize) {
    return TimerText(anchorDate(milliseconds)).font(Font::custom("Sora", fontSize)).foregroundColor(Color::white);
}

View row(View icon, View text) { return HStack(VerticalAlignment::center, std::nullopt, {std::move(icon), std::move(text)}); }

}  // namespace

View TimerIconView::body() const { return icon("ic_timer", Color::green); }
View BreakIconView::body() const { return icon("ic_coffee_2", Color::red); }

// The sum is formed before the division, as one millisecond value.
View TimerTextView::body() const { return timerText(context.state.timerStart + context.state.breakLength, fontSize); }
View BreakTextView::body() const { return timerText(context.state.breakStart, fontSize); }

View TimerView::body() const { return row(TimerIconView{}, TimerTextView{context, fontSize}); }
View BreakView::body() const { return row(BreakIconView{}, BreakTextView{context, fontSize}); }

}  // namespace glancepane
