#pragma once

#include <memory>

namespace uikit {

struct CGRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

// The device's main screen.
class UIScreen {
public:
    static std::shared_ptr<UIScreen> mainScreen();
    // The screen's bounds in points (the simulated phone's: 393 × 852).
    CGRect bounds() const { return {0, 0, 393, 852}; }
};

// A window of the app. The simulated device draws nothing of it; the JavaScript runtime is
// started in it, and the window keeps the frame it was made with. Main thread only.
class UIWindow {
public:
    explicit UIWindow(CGRect frame) : frame_(frame) {}
    CGRect frame() const { return frame_; }

private:
    CGRect frame_;
};

}  // namespace uikit
