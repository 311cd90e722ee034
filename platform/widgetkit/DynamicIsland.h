#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/widgetkit/View.h"

namespace widgetkit {

enum class DynamicIslandExpandedRegionPosition { leading, trailing, center, bottom };

struct DynamicIslandExpandedRegion {
    DynamicIslandExpandedRegionPosition position;
    double priority = 0;
    View content;
};

// The expanded presentation's regions, in the order the builder combined them.
struct DynamicIslandExpandedContent {
    std::vector<DynamicIslandExpandedRegion> regions;
};

// Combines regions step by step: the first on its own, then each next one paired with what was
// built so far, so three regions make ((first, second), third).
struct DynamicIslandExpandedContentBuilder {
    static DynamicIslandExpandedContent buildPartialBlock(DynamicIslandExpandedRegion first);
    static DynamicIslandExpandedContent buildPartialBlock(DynamicIslandExpandedContent accumulated,
                                                          DynamicIslandExpandedRegion next);
};

// The Dynamic Island's presentations of one activity: four builders that the system calls when it
// draws that presentation, plus the widget URL (opened by a tap outside a link) and the keyline
// tint. An immutable value; the builders are called on the drawing thread and must share nothing.
// Builders made inside an extension run its code: the value must not outlive the loaded extension.
class DynamicIsland {
public:
    DynamicIsland(std::function<DynamicIslandExpandedContent()> expanded, std::function<View()> compactLeading,
                  std::function<View()> compactTrailing, std::function<View()> minimal);

    // The URL's absolute string is kept; no URL (a failed parse) leaves the island without one.
    DynamicIsland widgetURL(const std::shared_ptr<const foundation::URL>& url) const;
    DynamicIsland keylineTint(std::optional<Color> color) const;

    DynamicIslandExpandedContent expanded() const { return expanded_(); }
    View compactLeading() const { return compactLeading_(); }
    View compactTrailing() const { return compactTrailing_(); }
    View minimal() const { return minimal_(); }
    const std::optional<std::string>& widgetURLString() const { return widgetURL_; }
    std::optional<Color> keylineTintColor() const { return keylineTint_; }

private:
    std::function<DynamicIslandExpandedContent()> expanded_;
    std::function<View()> compactLeading_, compactTrailing_, minimal_;
    std::optional<std::string> widgetURL_;
    std::optional<Color> keylineTint_;
};

}  // namespace widgetkit
