/*
 * Checks what Renderer makes of a view tree: lines of text, an SVG drawing, or the link that a tap
 * on a label opens. The clock is passed into each call in milliseconds, while timer anchors are
 * dates in seconds, so timer output is the same on each run. For an activity, presentationView
 * first picks the view for one presentation, which is then rendered like any other. The SVG tests
 * write a small artwork file into a temporary folder and hand that folder to the renderer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "platform/foundation/URL.h"
#include "platform/widgetkit/Renderer.h"

namespace widgetkit {
namespace {

// The parse result is dereferenced directly, so url has to be text that URL::fromString accepts.
View link(const std::string& url, View label) { return Link(*foundation::URL::fromString(url), std::move(label)); }

TEST(TimerTextTest, ShowsElapsedWholeSecondsAsThePhoneDoes) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The anchor of 100 seconds equals 100,000 on the millisecond clock. For example, 90,061,000
    // ms later is 90,061 seconds, or 25 hours, 1 minute and 1 second; hours do not wrap into days.
    // Values that are not finite, or too large to count, show dashes.
    struct Case {
        double anchorSeconds, clockMs;
        const char* shown;
    } cases[] = {
        {100, 100'000, "0:00"},
        {100, 100'999, "0:00"},        // whole seconds, truncated
        {100, 101'000, "0:01"},
        {100, 100'000 + 3'599'999, "59:59"},
        {100, 100'000 + 3'600'000, "1:00:00"},  // hours appear once an hour has passed
        {100, 100'000 + 90'061'000, "25:01:01"},
        {100, 95'000, "0:05"},         // anchor in the future: counts down toward zero
        {100, 99'500, "0:00"},
        {nan, 100'000, "-:--"},
        {100, std::numeric_limits<double>::infinity(), "-:--"},
        {1e300, 0, "-:--"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timerText(Date{c.anchorSeconds}, c.clockMs), c.shown) << c.anchorSeconds << " at " << c.clockMs;
}

TEST(RendererTest, TextHasOneLinePerRowWithIconsTimersAndButtons) {
    const View view =
        VStack(HorizontalAlignment::center, std::nullopt,
               {HStack(VerticalAlignment::center, std::nullopt,
                       {Image("ic_timer"), TimerText(Date{10}), Spacer(), Image("logo_white")}),
                HStack(VerticalAlignment::center, std::nullopt,
                       {link("corvela://a", HStack(VerticalAlignment::center, std::nullopt, {LocalizedText("Go"), Image("i")})),
                        Spacer(), EmptyView()})})
            .padding(EdgeSet::all, EdgeInsets::all(20));
    // The clock stands at 71 seconds and the anchor at 10, which gives 61 seconds, or 1:01. A
    // spacer prints as an ellipsis only between visible items: the one in the second row is
    // followed by an empty view and leaves no mark.
    EXPECT_EQ(Renderer().text(view, 10'000 + 61'000), "(ic_timer) 1:01 … (logo_white)\n[Go (i)]\n");
}

// A stack lays out the views of a block inside a conditional as its own children: drawn and
// read exactly as if they had been written into the stack.
TEST(RendererTest, AStackOpensUpABlockChosenByAConditional) {
    // Builds a fresh vector per call, so the flat and the chosen stack hold the same views without
    // sharing the list.
    const auto items = [] {
        return std::vector<View>{link("corvela://a", LocalizedText("A")), Spacer(), Image("b")};
    };
    const View flat = HStack(VerticalAlignment::center, std::nullopt, items());
    const View chosen = HStack(VerticalAlignment::center, std::nullopt,
                               {ViewBuilder::buildEitherSecond(ViewBuilder::buildBlock(items()))});
    // The conditional and the tuple are still present in the tree, so it is the renderer that
    // opens them up, not the builder.
    EXPECT_EQ(describe(chosen), "HStack(alignment: center){second{TupleView{Link(\"corvela://a\"){Text(\"A\")}, Spacer, "
                                "Image(\"b\")}}}");
    const Renderer renderer;
    EXPECT_EQ(renderer.text(chosen, 0), "[A] … (b)\n");
    // Comparing whole drawings catches differences in spacing or position that the text form would
    // hide.
    EXPECT_EQ(renderer.svg(chosen, Presentation::lockScreen, 0), renderer.svg(flat, Presentation::lockScreen, 0));
    EXPECT_EQ(Renderer::tap(chosen, "A"), "corvela://a");
    // A block of one view is that view itself, with no tuple around it.
    EXPECT_EQ(describe(ViewBuilder::buildBlock({Image("only")})), "Image(\"only\")");
}

TEST(RendererTest, TapFindsTheLinkByItsLabelText) {
    const View row = HStack(VerticalAlignment::center, std::nullopt,
                            {link("corvela://one", HStack(VerticalAlignment::center, std::nullopt, {LocalizedText("One"), Image("x")})),
                             Spacer(), ViewBuilder::buildEitherFirst(link("corvela://two", LocalizedText("Two")))});
    // The label matches although an icon stands beside its text, and the second link is found
    // inside a conditional. Matching is case-sensitive.
    EXPECT_EQ(Renderer::tap(row, "One"), "corvela://one");
    EXPECT_EQ(Renderer::tap(row, "Two"), "corvela://two");
    EXPECT_FALSE(Renderer::tap(row, "one"));
    EXPECT_FALSE(Renderer::tap(row, "x"));  // icons are not part of a label's text
}

TEST(RendererTest, IslandTapOpensTheWidgetURLOnlyWhenThereIsOne) {
    const DynamicIsland island({}, [] { return EmptyView(); }, [] { return EmptyView(); }, [] { return EmptyView(); });
    // The island has no widget URL yet, so the tap yields nothing.
    EXPECT_FALSE(Renderer::tapIsland({View(), island}));
    EXPECT_EQ(Renderer::tapIsland({View(), island.widgetURL(foundation::URL::fromString("https://example.org"))}),
              "https://example.org");
}

TEST(RendererTest, PresentationsArrangeTheIslandRegions) {
    using P = DynamicIslandExpandedRegionPosition;
    using B = DynamicIslandExpandedContentBuilder;
    const DynamicIsland island(
        [] {
            // Bottom is added before trailing on purpose. The expanded text below still puts
            // leading and trailing on one line with bottom under them, so regions are placed by
            // position and not by the order in which they were added.
            return B::buildPartialBlock(B::buildPartialBlock(B::buildPartialBlock({P::leading, 0, Text("L")}), {P::bottom, 0, Text("B")}),
                                        {P::trailing, 0, Text("T")});
        },
        [] { return Text("CL"); }, [] { return EmptyView(); }, [] { return Text("M"); });
    const ActivityScene scene{Text("lock"), island};
    const Renderer renderer;
    EXPECT_EQ(renderer.text(Renderer::presentationView(scene, Presentation::lockScreen), 0), "lock\n");
    EXPECT_EQ(renderer.text(Renderer::presentationView(scene, Presentation::expanded), 0), "L … T\nB\n");
    // The other compact side is an empty view, so it adds neither text nor a separator.
    EXPECT_EQ(renderer.text(Renderer::presentationView(scene, Presentation::compact), 0), "CL\n");
    EXPECT_EQ(renderer.text(Renderer::presentationView(scene, Presentation::minimal), 0), "M\n");
    EXPECT_EQ(presentationNamed("lock"), Presentation::lockScreen);
    EXPECT_EQ(presentationNamed("minimal"), Presentation::minimal);
    EXPECT_FALSE(presentationNamed("Lock"));
}

// Gives each test its own artwork folder holding a single image, dot.svg, and removes it
// afterwards.
class SvgTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "widgetkit-svg-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so it needs a writable buffer, and the result is
        // a new, unique folder; tests running side by side do not collide.
        folder_ = mkdtemp(pattern.data());
        // The stream is a temporary that closes at the end of the statement, so the file is fully
        // written before a test reads it. It starts with an XML declaration so that embedding can
        // be shown to drop it.
        std::ofstream(folder_ / "dot.svg") << "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                                              "<circle cx=\"5\" cy=\"5\" r=\"4\" fill=\"currentColor\"/></svg>\n";
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(SvgTest, EmbedsArtworkInTheForegroundColourWhenTemplated) {
    const Renderer renderer(folder_);
    const View view = HStack(VerticalAlignment::center, std::nullopt,
                             {Image("dot").renderingMode(TemplateRenderingMode::template_).foregroundColor(Color::green),
                              Image("dot").foregroundColor(Color::green), Image("missing"),
                              TimerText(Date{0}).font(Font::custom("Sora", 22)).foregroundColor(Color::white)});
    const std::string svg = renderer.svg(view, Presentation::lockScreen, 65'000);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check.
    EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0u);
    // The artwork is filled with currentColor, so the color attribute on the nested element
    // decides how it is drawn.
    EXPECT_NE(svg.find("viewBox=\"0 0 10 10\" color=\"#34C759\"><title>dot</title><circle"), std::string::npos);
    // Not templated: the artwork keeps its own (white) colour.
    EXPECT_NE(svg.find("viewBox=\"0 0 10 10\" color=\"#FFFFFF\"><title>dot</title>"), std::string::npos);
    // Artwork without a file is drawn as a titled rectangle, and rendering goes on.
    EXPECT_NE(svg.find("<title>missing</title><rect"), std::string::npos);
    // An anchor of 0 and a clock of 65,000 ms give 65 seconds, shown as 1:05.
    EXPECT_NE(svg.find("font-family=\"Sora, sans-serif\" font-size=\"22\" fill=\"#FFFFFF\">1:05</text>"), std::string::npos);
    // XML allows the declaration only at the very start of a document, so one copied in with the
    // artwork would make the drawing malformed.
    EXPECT_EQ(svg.find("<?xml"), std::string::npos);
}

TEST_F(SvgTest, DrawsLinksClipsOutlinesAndTheBackgroundTint) {
    const View view = VStack(HorizontalAlignment::center, std::nullopt,
                             {link("corvela://x", Text("a<b")),
                              Image("dot").resizable().frame(20, 20).clipShape(Shape::circle).overlay(
                                  StrokedCircle(Color::red, StrokeStyle{2, LineCap::butt, LineJoin::miter, 10, {}, 0}))})
                          .activityBackgroundTint(Color::black);
    const std::string svg = Renderer(folder_).svg(view, Presentation::lockScreen, 0);
    EXPECT_NE(svg.find("fill=\"#000000\""), std::string::npos);
    EXPECT_NE(svg.find("<a href=\"corvela://x\">"), std::string::npos);
    // Label text must be escaped, or its less-than sign would open a tag in the SVG.
    EXPECT_NE(svg.find("a&lt;b"), std::string::npos);
    EXPECT_NE(svg.find("<clipPath id=\"clip1\"><circle"), std::string::npos);
    EXPECT_NE(svg.find("stroke=\"#FF3B30\" stroke-width=\"2\""), std::string::npos);
    // The resizable image fills its 20-point frame.
    EXPECT_NE(svg.find("width=\"20\" height=\"20\" viewBox=\"0 0 10 10\""), std::string::npos);
}

}  // namespace
}  // namespace widgetkit
