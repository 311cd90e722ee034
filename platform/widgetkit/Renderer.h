#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/widgetkit/DynamicIsland.h"
#include "platform/widgetkit/View.h"

namespace widgetkit {

enum class Presentation { lockScreen, expanded, compact, minimal };
// "lock", "expanded", "compact", "minimal"; anything else gives none.
std::optional<Presentation> presentationNamed(std::string_view name);

// One activity as an extension built it: the content builder's view and the Dynamic Island.
struct ActivityScene {
    View lockScreen;
    DynamicIsland dynamicIsland;
};

// The elapsed time that a timer-style text shows at `clockMs` (ms since 1970) for `anchor`:
// "M:SS" below an hour, "H:MM:SS" from an hour on, in whole seconds truncated toward zero. As on
// the phone, an anchor still in the future counts down to zero (the distance shows without a
// sign) and then up. An anchor or clock that is not a finite time shows "-:--".
std::string timerText(Date anchor, double clockMs);

// Draws one presentation of an activity the way the system shows it, as readable text (for the
// device console and tests) and as a small SVG, and resolves taps. Layout is simple and fixed
// (stacks with 8-point spacing, text measured at 0.6 em per character); only what was built and
// in what order matters, not pixels. Artwork comes from the extension bundle's assets folder
// (`<name>.svg`); a missing asset draws as an outlined box. Stateless apart from that folder;
// safe to use from several threads.
//
// A stack lays out the views of a view builder's block as its own children (stackChildren); a
// block that no stack holds is drawn as a column.
//
// Text: one line per row. Images show as "(name)", timer texts as their elapsed time, localised
// texts as their key (no string tables ship), links as "[label]", a spacer between items as "…".
class Renderer {
public:
    explicit Renderer(std::filesystem::path assetsFolder = {});

    // The view tree the system draws for `presentation`: the lock-screen content as built; the
    // expanded regions as rows (leading, centre, trailing; then bottom); compact leading and
    // trailing in one row; the minimal view.
    static View presentationView(const ActivityScene& scene, Presentation presentation);

    std::string text(const View& view, double clockMs) const;
    std::string svg(const View& view, Presentation presentation, double clockMs) const;

    // The URL of the link whose label's text is exactly `label` ("Punch out"); none when no
    // link carries that label.
    static std::optional<std::string> tap(const View& view, std::string_view label);
    // The labels that `tap` finds in `view`, in drawing order.
    static std::vector<std::string> linkLabels(const View& view);
    // A tap on the Dynamic Island outside any link opens its widget URL, if it has one.
    static std::optional<std::string> tapIsland(const ActivityScene& scene);

private:
    std::filesystem::path assets_;
};

}  // namespace widgetkit
