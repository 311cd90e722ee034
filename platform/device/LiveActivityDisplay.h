#pragma once

#include <optional>
#include <string>
#include <vector>

namespace device {

// How the device shows the app's running Live Activity: it loads the widget extension and has
// it draw the activity, as the system does, and finds what a tap opens. One thread at a time.
class LiveActivityDisplay {
public:
    LiveActivityDisplay();
    ~LiveActivityDisplay();

    // Draws `presentation` ("lock", "expanded", "compact", "minimal") of the running activity at
    // the clock reading `atMs` (ms since 1970; now when none) as text, and as SVG into `svgFile`
    // when given. None, with `error` set, when there is nothing to draw or it cannot be drawn.
    std::optional<std::string> show(const std::string& presentation, std::optional<double> atMs,
                                    const std::optional<std::string>& svgFile, std::string& error);
    // The link of the button labelled `label` on the presentation that the last `show` chose (the
    // lock screen before any), built from the activity as it is now; none, with `error` set, when
    // that presentation has no such button (compact and minimal have none at all).
    std::optional<std::string> tap(const std::string& label, std::string& error);
    // The labels `tap` can press now, in drawing order; none when nothing can be tapped.
    std::vector<std::string> buttonLabels();
    // The Dynamic Island's widget URL; none, with `error` set, when it has none.
    std::optional<std::string> tapIsland(std::string& error);

private:
    struct State;
    State* state_;
};

}  // namespace device
