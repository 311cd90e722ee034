/*
 * Checks the value types that widget content is built from, mainly by comparing the text that
 * describe prints for a view tree. Modifiers on views and islands return changed copies, and
 * builders gather regions or widgets step by step, so the tests look at both the result and the
 * untouched original. The last test covers the system version check, which is a setting shared by
 * the whole process.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "platform/foundation/URL.h"
#include "platform/widgetkit/DynamicIsland.h"
#include "platform/widgetkit/SystemAvailability.h"
#include "platform/widgetkit/View.h"
#include "platform/widgetkit/WidgetBundle.h"

namespace widgetkit {
namespace {

// A custom view needs only a body method to be accepted wherever a View is expected; describe then
// prints the type's name around that body.
struct Badge {
    View body() const { return Image("badge"); }
};

TEST(ViewTest, ModifiersAreKeptInTheOrderApplied) {
    // Both views carry the same modifiers with the last two swapped. The descriptions must differ,
    // since fitting inside a frame is not the same as framing a fitted image. Arguments left out,
    // such as the cap insets and the alignment, are printed with their defaults.
    const View a = Image("x").resizable().aspectRatio(std::nullopt, ContentMode::fit).frame(30, 30);
    const View b = Image("x").resizable().frame(30, 30).aspectRatio(std::nullopt, ContentMode::fit);
    EXPECT_EQ(describe(a), "Image(\"x\").resizable(capInsets: 0 0 0 0, resizingMode: stretch).aspectRatio(fit)"
                           ".frame(width: 30, height: 30, alignment: center)");
    EXPECT_EQ(describe(b), "Image(\"x\").resizable(capInsets: 0 0 0 0, resizingMode: stretch)"
                           ".frame(width: 30, height: 30, alignment: center).aspectRatio(fit)");
}

TEST(ViewTest, ModifyingReturnsANewViewAndLeavesTheOriginal) {
    const View text = Text("a");
    const View red = text.foregroundColor(Color::red);
    EXPECT_EQ(describe(text), "Text(verbatim: \"a\")");
    EXPECT_EQ(describe(red), "Text(verbatim: \"a\").foregroundColor(red)");
}

TEST(ViewTest, ViewsOfOurOwnTypesKeepTheirNameAndBody) {
    const View view = HStack(VerticalAlignment::center, std::nullopt, {Badge{}, Spacer()});
    EXPECT_EQ(describe(view), "HStack(alignment: center){Badge{Image(\"badge\")}, Spacer}");
}

TEST(ViewTest, LinkKeepsTheParsedURLText) {
    const auto url = foundation::URL::fromString("corvela://live-activity/punchout");
    // Has to stop the test if parsing fails, because the URL is dereferenced below.
    ASSERT_TRUE(url);
    const View link = Link(*url, LocalizedText("Punch out"));
    EXPECT_EQ(describe(link), "Link(\"corvela://live-activity/punchout\"){Text(\"Punch out\")}");
}

TEST(DynamicIslandTest, WidgetURLIsOptionalAndModifiersReturnCopies) {
    const DynamicIsland plain({}, [] { return EmptyView(); }, [] { return EmptyView(); }, [] { return EmptyView(); });
    // A null URL is accepted and means that there is no widget URL.
    EXPECT_FALSE(plain.widgetURL(nullptr).widgetURLString());
    const DynamicIsland tinted = plain.widgetURL(foundation::URL::fromString("https://example.org")).keylineTint(Color::red);
    EXPECT_EQ(tinted.widgetURLString(), "https://example.org");
    EXPECT_EQ(tinted.keylineTintColor(), Color::red);
    EXPECT_FALSE(plain.widgetURLString());
    EXPECT_FALSE(plain.keylineTintColor());
}

TEST(DynamicIslandTest, ExpandedContentIsBuiltStepByStepInOrder) {
    using P = DynamicIslandExpandedRegionPosition;
    using B = DynamicIslandExpandedContentBuilder;
    // The calls nest, so the innermost runs first: leading starts the list, then trailing and
    // bottom are each appended.
    const auto content = B::buildPartialBlock(B::buildPartialBlock(B::buildPartialBlock({P::leading, 0, Text("l")}),
                                                                   {P::trailing, 1, Text("t")}),
                                              {P::bottom, 2, Text("b")});
    // Fatal on a wrong size, because the checks below index into the list.
    ASSERT_EQ(content.regions.size(), 3u);
    EXPECT_EQ(content.regions[0].position, P::leading);
    EXPECT_EQ(content.regions[1].position, P::trailing);
    EXPECT_EQ(content.regions[2].position, P::bottom);
    EXPECT_EQ(content.regions[2].priority, 2);
}

TEST(WidgetBundleTest, OptionalEntryGivesItsContentOrTheEmptyBlock) {
    EXPECT_TRUE(WidgetBundleBuilder::buildOptional(std::nullopt).widgets.empty());
    WidgetBundleContent one{{Widget{"W", {}}}};
    // The availability step hands its content through unchanged, and the optional step does the
    // same for a value that is present.
    const auto present = WidgetBundleBuilder::buildOptional(WidgetBundleBuilder::buildLimitedAvailability(one));
    ASSERT_EQ(present.widgets.size(), 1u);
    EXPECT_EQ(present.widgets[0].kind, "W");
}

TEST(WidgetBundleTest, ContextWithoutABundleOffersNothing) {
    ExtensionContext context;
    EXPECT_TRUE(context.bundleBody().widgets.empty());
}

// A system at 16.0.9.
bool system1609(int major, int minor, int patch) { return std::tuple(16, 0, 9) >= std::tuple(major, minor, patch); }

TEST(SystemAvailabilityTest, AsksTheInstalledCheckEveryTime) {
    // Clears the check first, so the result does not depend on what was installed earlier.
    setSystemVersionCheck(nullptr);
    EXPECT_FALSE(isSystemVersionAtLeast(1, 0, 0));  // unknown system: no Live Activities
    setSystemVersionCheck(&system1609);
    EXPECT_TRUE(isSystemVersionAtLeast(16, 0, 9));
    // Tuples compare from the left: major versions are equal, then minor 0 is below 1, so patch 9
    // no longer counts.
    EXPECT_FALSE(isSystemVersionAtLeast(16, 1, 0));
    // Removes the check again so that it does not leak into other tests.
    setSystemVersionCheck(nullptr);
}

}  // namespace
}  // namespace widgetkit
