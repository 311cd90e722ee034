/*
 * Builds island values step by step: regions are gathered one at a time into a list, and the
 * widget URL and tint are set by changing a copy and returning it. The island a call is made on
 * stays as it was, so calls can be chained.
 */
#include "platform/widgetkit/DynamicIsland.h"

#include "platform/foundation/URL.h"

namespace widgetkit {

DynamicIslandExpandedContent DynamicIslandExpandedContentBuilder::buildPartialBlock(DynamicIslandExpandedRegion first) {
    return {{std::move(first)}};
}

DynamicIslandExpandedContent DynamicIslandExpandedContentBuilder::buildPartialBlock(
    DynamicIslandExpandedContent accumulated, DynamicIslandExpandedRegion next) {
    // Appending keeps the builder's order: ((first, second), third) ends as first, second, third.
    accumulated.regions.push_back(std::move(next));
    return accumulated;
}

DynamicIsland::DynamicIsland(std::function<DynamicIslandExpandedContent()> expanded,
                             std::function<View()> compactLeading, std::function<View()> compactTrailing,
                             std::function<View()> minimal)
    : expanded_(std::move(expanded)),
      compactLeading_(std::move(compactLeading)),
      compactTrailing_(std::move(compactTrailing)),
      minimal_(std::move(minimal)) {}

DynamicIsland DynamicIsland::widgetURL(const std::shared_ptr<const foundation::URL>& url) const {
    DynamicIsland next = *this;
    // A null URL also clears one set by an earlier call in the chain.
    next.widgetURL_ = url ? std::optional<std::string>(url->absoluteString()) : std::nullopt;
    return next;
}

DynamicIsland DynamicIsland::keylineTint(std::optional<Color> color) const {
    DynamicIsland next = *this;
    next.keylineTint_ = color;
    return next;
}

}  // namespace widgetkit
