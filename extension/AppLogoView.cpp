#include "extension/AppLogoView.h"

namespace glancepane {

using namespace widgetkit;

// The fit comes before the frame here (MinimalView has it after).
View AppLogoView::body() const {
    return Image("logo_white").resizable().aspectRatio(std::nullopt, ContentMode::fit).frame(30, 30).foregroundColor(Color::primary);
}

}  // namespace glancepane
