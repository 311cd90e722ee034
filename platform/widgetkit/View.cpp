/*
 * Builds immutable view trees, flattens builder blocks for stacks and writes a tree out as one
 * line of text. The free functions and ViewBuilder wrap their content in a node without modifiers,
 * and each modifier method returns a new View over an extended copy of that node. Stacks keep
 * their children exactly as given, so groups and branches stay visible to describe, while
 * stackChildren dissolves them when a layout asks for it. The describing functions call each other
 * recursively, through children, labels, bodies and overlays.
 */
#include "platform/widgetkit/View.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/URL.h"

namespace widgetkit {
namespace {

View make(decltype(Node::content) content) {
    return View(std::make_shared<const Node>(Node{std::move(content), {}}));
}

// Up to 15 significant digits with trailing zeros dropped, so 8.0 gives "8" and 0.1 + 0.2 gives
// "0.3". The longest result, with sign, point and a three-digit exponent, is well inside 32
// characters.
std::string number(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The overloads share one name so that the generic visitor in describeContent can pick the right
// one from the type of alignment a stack holds.
std::string alignmentName(HorizontalAlignment a) {
    switch (a) {
        case HorizontalAlignment::leading: return "leading";
        case HorizontalAlignment::center: return "center";
        case HorizontalAlignment::trailing: return "trailing";
    }
    // Reached only by a value outside the enumerators. With no default case in the switch, a
    // compiler can still warn when a new enumerator is not handled.
    return "";
}

std::string alignmentName(VerticalAlignment a) {
    switch (a) {
        case VerticalAlignment::top: return "top";
        case VerticalAlignment::center: return "center";
        case VerticalAlignment::bottom: return "bottom";
    }
    return "";
}

std::string alignmentName(Alignment) { return "center"; }

std::string insets(const EdgeInsets& i) {
    return number(i.top) + " " + number(i.leading) + " " + number(i.bottom) + " " + number(i.trailing);
}

std::string describeModifier(const Modifier& modifier);

// The separator goes in front of each child but the first, which is recognised by the text still
// being empty. This works because no view describes itself as an empty string.
std::string describeChildren(const std::vector<View>& children) {
    std::string text;
    for (const View& child : children) text += (text.empty() ? "" : ", ") + describe(child);
    return text;
}

// The branch is chosen at compile time for each content type. The final else serves
// content::Named, so a newly added content type lands there and fails to compile unless it has a
// typeName and a body.
std::string describeContent(const Node& node) {
    return std::visit(
        [](const auto& c) -> std::string {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, content::Empty>) {
                return "EmptyView";
            } else if constexpr (std::is_same_v<C, content::Stack>) {
                std::string name = c.axis == content::Stack::Axis::horizontal ? "HStack" : "VStack";
                const std::string alignment = std::visit([](auto a) { return alignmentName(a); }, c.alignment);
                // Spacing is written only when it was given: 8 gives "VStack(alignment: leading,
                // spacing: 8){...}", and an explicit 0 still shows, which keeps it distinct from
                // no spacing at all.
                return name + "(alignment: " + alignment + (c.spacing ? ", spacing: " + number(*c.spacing) : "") + "){" +
                       describeChildren(c.children) + "}";
            } else if constexpr (std::is_same_v<C, content::Spacer>) {
                return c.minLength ? "Spacer(" + number(*c.minLength) + ")" : "Spacer";
            } else if constexpr (std::is_same_v<C, content::Text>) {
                // The kind decides which field counts: the two string kinds read c.string, the
                // timer reads c.date and prints it as seconds since 1970, not as elapsed time, so
                // the description does not depend on a clock.
                switch (c.kind) {
                    case content::Text::Kind::verbatim: return "Text(verbatim: " + quoted(c.string) + ")";
                    case content::Text::Kind::localizedKey: return "Text(" + quoted(c.string) + ")";
                    case content::Text::Kind::timer:
                        return "Text(" + number(c.date.timeIntervalSince1970) + ", style: timer)";
                }
                return "Text";
            } else if constexpr (std::is_same_v<C, content::Image>) {
                return "Image(" + quoted(c.name) + ")";
            } else if constexpr (std::is_same_v<C, content::Link>) {
                return "Link(" + quoted(c.destination) + "){" + describe(c.label) + "}";
            } else if constexpr (std::is_same_v<C, content::StrokedShape>) {
                std::string dash;
                // Dash lengths are joined by single spaces, so {4, 2} becomes "[4 2]" and a solid
                // line with no dashes becomes "[]".
                for (double d : c.style.dash) dash += (dash.empty() ? "" : " ") + number(d);
                return "Circle.stroke(" + std::string(colorName(c.color)) + ", lineWidth: " + number(c.style.lineWidth) +
                       ", cap: " + (c.style.lineCap == LineCap::butt ? "butt" : c.style.lineCap == LineCap::round ? "round" : "square") +
                       ", join: " + (c.style.lineJoin == LineJoin::miter ? "miter" : c.style.lineJoin == LineJoin::round ? "round" : "bevel") +
                       ", miterLimit: " + number(c.style.miterLimit) + ", dash: [" + dash + "])";
            } else if constexpr (std::is_same_v<C, content::Conditional>) {
                // Records which side of the condition was built, so two branches with equal
                // content still describe differently.
                return std::string(c.first ? "first" : "second") + "{" + describe(c.content) + "}";
            } else if constexpr (std::is_same_v<C, content::Group>) {
                return "TupleView{" + describeChildren(c.children) + "}";
            } else {
                return c.typeName + "{" + describe(c.body) + "}";
            }
        },
        node.content);
}

// Works like describeContent, but its final else prints the system action colour. A new modifier
// type with an optional color would compile there and come out under that name, so give it a
// branch of its own.
std::string describeModifier(const Modifier& modifier) {
    return std::visit(
        [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, modifier::Font>) {
                return "font(" + quoted(m.font.name) + ", " + number(m.font.size) + ")";
            } else if constexpr (std::is_same_v<M, modifier::ForegroundColor>) {
                return "foregroundColor(" + std::string(colorName(m.color)) + ")";
            } else if constexpr (std::is_same_v<M, modifier::RenderingMode>) {
                return std::string("renderingMode(") +
                       (m.mode == TemplateRenderingMode::template_ ? "template" : "original") + ")";
            } else if constexpr (std::is_same_v<M, modifier::Resizable>) {
                return "resizable(capInsets: " + insets(m.capInsets) +
                       ", resizingMode: " + (m.mode == ResizingMode::stretch ? "stretch" : "tile") + ")";
            } else if constexpr (std::is_same_v<M, modifier::Frame>) {
                return "frame(width: " + number(m.width) + ", height: " + number(m.height) +
                       ", alignment: " + alignmentName(m.alignment) + ")";
            } else if constexpr (std::is_same_v<M, modifier::AspectRatio>) {
                // The ratio is left out when none was set: 1.5 with fit gives "aspectRatio(1.5,
                // fit)", no ratio gives "aspectRatio(fit)".
                return "aspectRatio(" + (m.ratio ? number(*m.ratio) + ", " : std::string()) +
                       (m.mode == ContentMode::fit ? "fit" : "fill") + ")";
            } else if constexpr (std::is_same_v<M, modifier::ClipShape>) {
                return std::string("clipShape(circle, style: ") + (m.style.eoFill ? "evenOdd" : "nonZero") +
                       (m.style.antialiased ? " antialiased" : "") + ")";
            } else if constexpr (std::is_same_v<M, modifier::Overlay>) {
                return "overlay(" + describe(m.content) + ", alignment: " + alignmentName(m.alignment) + ")";
            } else if constexpr (std::is_same_v<M, modifier::Padding>) {
                const EdgeInsets& i = m.insets;
                // Four equal insets collapse to one number, so 16 on each side reads "padding(all,
                // 16)". Otherwise the four follow in the order top, leading, bottom, trailing, as
                // in "padding(all, 16 8 16 8)".
                if (i.top == i.leading && i.top == i.bottom && i.top == i.trailing) return "padding(all, " + number(i.top) + ")";
                return "padding(all, " + insets(i) + ")";
            } else if constexpr (std::is_same_v<M, modifier::ActivityBackgroundTint>) {
                return "activityBackgroundTint(" + std::string(m.color ? colorName(*m.color) : "nil") + ")";
            } else {
                return "activitySystemActionForegroundColor(" + std::string(m.color ? colorName(*m.color) : "nil") + ")";
            }
        },
        modifier.value);
}

}  // namespace

// The returned views point at string literals and so stay valid for the whole run. Callers turn
// them into std::string before joining them with other text.
std::string_view colorName(Color color) {
    switch (color) {
        case Color::green: return "green";
        case Color::red: return "red";
        case Color::white: return "white";
        case Color::black: return "black";
        case Color::primary: return "primary";
    }
    return "";
}

// An empty view still owns a node, so with() and describe() can follow the pointer of a
// default-built view without a null test.
View::View() : node_(std::make_shared<const Node>(Node{content::Empty{}, {}})) {}

// Keeps the body one level down under its type's name. stackChildren does not look inside such a
// node, so a custom view counts as a single child of a stack even when its body is a group.
View View::named(const std::type_info& type, View body) {
    return make(content::Named{foundation::unqualifiedTypeName(type), std::move(body)});
}

// Copies the node and appends to the copy, because the current one is const and may be shared by
// other views. The receiver stays unchanged, so a caller must use the returned view. Modifiers
// keep the order of the calls: font then padding is stored, and described, in that order.
View View::with(Modifier modifier) const {
    Node next = *node_;
    next.modifiers.push_back(std::move(modifier));
    return View(std::make_shared<const Node>(std::move(next)));
}

View View::font(Font font) const { return with({modifier::Font{std::move(font)}}); }
View View::foregroundColor(Color color) const { return with({modifier::ForegroundColor{color}}); }
View View::renderingMode(TemplateRenderingMode mode) const { return with({modifier::RenderingMode{mode}}); }
View View::resizable(EdgeInsets capInsets, ResizingMode mode) const {
    return with({modifier::Resizable{capInsets, mode}});
}
View View::frame(double width, double height, Alignment alignment) const {
    return with({modifier::Frame{width, height, alignment}});
}
View View::aspectRatio(std::optional<double> ratio, ContentMode mode) const {
    return with({modifier::AspectRatio{ratio, mode}});
}
View View::clipShape(Shape shape, FillStyle style) const { return with({modifier::ClipShape{shape, style}}); }
// The overlay lives inside the modifier rather than among the children, so stackChildren never
// lays it out as an item of its own.
View View::overlay(View overlay, Alignment alignment) const {
    return with({modifier::Overlay{std::move(overlay), alignment}});
}
View View::padding(EdgeSet edges, EdgeInsets insets) const { return with({modifier::Padding{edges, insets}}); }
View View::activityBackgroundTint(std::optional<Color> color) const {
    return with({modifier::ActivityBackgroundTint{color}});
}
View View::activitySystemActionForegroundColor(std::optional<Color> color) const {
    return with({modifier::ActivitySystemActionForegroundColor{color}});
}

View EmptyView() { return View(); }

View VStack(HorizontalAlignment alignment, std::optional<double> spacing, std::vector<View> children) {
    return make(content::Stack{content::Stack::Axis::vertical, alignment, spacing, std::move(children)});
}

View HStack(VerticalAlignment alignment, std::optional<double> spacing, std::vector<View> children) {
    return make(content::Stack{content::Stack::Axis::horizontal, alignment, spacing, std::move(children)});
}

View Spacer(std::optional<double> minLength) { return make(content::Spacer{minLength}); }
View Text(std::string verbatim) { return make(content::Text{content::Text::Kind::verbatim, std::move(verbatim), {}}); }
View LocalizedText(std::string key) {
    return make(content::Text{content::Text::Kind::localizedKey, std::move(key), {}});
}
// The string stays empty here; the date is stored as given, and turning it into elapsed time is
// left to whoever draws the view.
View TimerText(Date date) { return make(content::Text{content::Text::Kind::timer, {}, date}); }
View Image(std::string name) { return make(content::Image{std::move(name)}); }
// Only the URL's absolute string is kept, so the tree holds no URL object and the destination can
// be compared or printed as text.
View Link(const foundation::URL& destination, View label) {
    return make(content::Link{destination.absoluteString(), std::move(label)});
}
View StrokedCircle(Color color, StrokeStyle style) {
    return make(content::StrokedShape{Shape::circle, color, std::move(style)});
}

// A single child is passed through without a group around it. Zero children give an empty group,
// which adds nothing to a stack, unlike EmptyView, which stackChildren keeps as an item.
View ViewBuilder::buildBlock(std::vector<View> children) {
    if (children.size() == 1) return std::move(children.front());
    return make(content::Group{std::move(children)});
}

View ViewBuilder::buildEitherFirst(View content) { return make(content::Conditional{true, std::move(content)}); }
View ViewBuilder::buildEitherSecond(View content) { return make(content::Conditional{false, std::move(content)}); }

// Replaces unmodified groups and branches by their contents, recursively and in order: A, Group{B,
// first{Group{C, D}}}, E becomes A, B, C, D, E. Nested stacks are kept whole, since they lay out
// their own children.
std::vector<View> stackChildren(const std::vector<View>& children) {
    std::vector<View> laidOut;
    for (const View& child : children) {
        const Node& node = child.node();
        // This test has to come first: a group or branch with modifiers stays one item, because
        // taking it apart would drop the modifiers attached to its node.
        if (!node.modifiers.empty()) {
            laidOut.push_back(child);
        } else if (const auto* group = std::get_if<content::Group>(&node.content)) {
            for (View& v : stackChildren(group->children)) laidOut.push_back(std::move(v));
        } else if (const auto* branch = std::get_if<content::Conditional>(&node.content)) {
            // The branch's content goes back through the same rules as a list of one, so a group
            // inside it is dissolved too, while modified content stays whole.
            for (View& v : stackChildren({branch->content})) laidOut.push_back(std::move(v));
        } else {
            laidOut.push_back(child);
        }
    }
    return laidOut;
}

// Content comes first, then each modifier after a dot in the order it was applied, as in
// Text(verbatim: "Hi").foregroundColor(red).padding(all, 8). Trees built alike give equal strings.
std::string describe(const View& view) {
    std::string text = describeContent(view.node());
    for (const Modifier& m : view.node().modifiers) text += "." + describeModifier(m);
    return text;
}

}  // namespace widgetkit
