/*
 * Hands out one shared screen object, made on first call.
 */
#include "platform/uikit/UIWindow.h"

namespace uikit {

std::shared_ptr<UIScreen> UIScreen::mainScreen() {
    static const auto screen = std::make_shared<UIScreen>();
    return screen;
}

}  // namespace uikit
